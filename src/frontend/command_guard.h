// The guard in front of URL commands: commands outside CommandsAllowed (while
// CommandSecurity is on) and the preferences page need an administrator,
// proved by the installation's group checker. `functionSpace` is the page's
// "FUNCTIONSPACE" context.
#pragma once

class CContext;
class OutputStream;
struct RequestData;

// Returns when the command may run (STATUS guards itself:
// frontend/status_page.h); otherwise ends the page by throwing the
// replacement response (OutputStream*) that asks for an administrator.
void CheckCommandSecurity(RequestData* request, CContext* functionSpace, OutputStream* body);

// Lets the page go on only for an administrator: runs the installation's
// group checker for the group admin. Without a group checker nobody is an
// administrator and the page ends with a refusal.
void RequireAdministrator(RequestData* request, CContext* functionSpace);

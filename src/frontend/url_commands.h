// The URL commands a request can name ("command" or "cmd"): SHOWPAGE (the
// default), ADMINPUT and QUIT; the guard that asks for an administrator
// before commands outside CommandsAllowed; and the REQUIREDFIELDS check.
// `functionSpace` is the page's "FUNCTIONSPACE" context; `body` the page.
#pragma once

class CContext;
class CCGIParameters;
class COutputStream;
struct RequestData;

// Returns when the command may run; otherwise ends the page by throwing the
// replacement response (COutputStream*) that asks for an administrator.
void CheckCommandSecurity(RequestData* request, CContext* functionSpace, COutputStream* body);

// Lets the page go on only for an administrator: runs the installation's
// group checker for the group admin. Without a group checker nobody is an
// administrator and the page ends with a refusal.
void RequireAdministrator(RequestData* request, CContext* functionSpace);

// Reports "RequiredField" for every field named in REQUIREDFIELDS that is
// missing or empty; true when none is.
bool RequiredFieldsPresent(CContext* functionSpace, const CCGIParameters* formArgs,
                           COutputStream* body);

// Runs the command named by request->pathArgs; other names run nothing.
void DispatchCommand(RequestData* request, CContext* functionSpace, COutputStream* body);

// The URL commands a request can name ("command" or "cmd"), a table of name
// and handler: SHOWPAGE (the default), ADMINPUT, QUIT and STATUS; and the
// REQUIREDFIELDS check. The guard in front of them is frontend/command_guard.h.
// `functionSpace` is the page's "FUNCTIONSPACE" context; `body` the page.
#pragma once

class CContext;
class CgiParameters;
class OutputStream;
struct RequestData;

// Reports "RequiredField" for every field named in REQUIREDFIELDS that is
// missing or empty; true when none is.
bool RequiredFieldsPresent(CContext* functionSpace, const CgiParameters* formArgs,
                           OutputStream* body);

// Runs the command named by request->pathArgs; other names run nothing.
void DispatchCommand(RequestData* request, CContext* functionSpace, OutputStream* body);

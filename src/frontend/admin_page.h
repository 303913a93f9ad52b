// The preferences page (URL command ADMINPUT): an administrator posts a form
// whose fields name preferences; the engine stores them, shows the requested
// template (which can display the new values) and writes the preferences file.
// Only a POST from this site changes anything: another site's post answers
// 403, and any other method only shows the template.
#pragma once

class CContext;
class OutputStream;
struct RequestData;

void RunAdminPage(RequestData* request, CContext* functionSpace, OutputStream* body);

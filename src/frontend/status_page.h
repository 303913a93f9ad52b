// The STATUS command: what the engine is doing, for its administrator and for
// monitoring on the same machine. Answers only a request from 127.0.0.1 or
// ::1, or an administrator (the preferences page's check); as JSON (the
// default, or format=json), plain text (format=text) or the Prometheus text
// exposition format (format=prometheus). URLs are shown with their password
// parameters masked, as in the request logs.
#pragma once

class CContext;
class OutputStream;
struct RequestData;

// True for a client at the loopback address (as the request stores it).
bool IsLocalClient(const RequestData& request);

// Ends the page with the status report in place of the page.
void RunStatusPage(RequestData* request, CContext* functionSpace, OutputStream* body);

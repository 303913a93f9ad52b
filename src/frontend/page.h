// Page processing: turns one filled request into a response. Runs on the
// thread that serves the request; binds the request to that thread.
#pragma once

class OutputStream;
struct RequestData;

// Writes into `headers` the status line followed by header lines, each
// introduced by "\r\n" (no line end after the last), and the page into `body`.
// It may set request->binaryBody to replace the body.
void ProcessPage(RequestData* request, OutputStream* body, OutputStream* headers);

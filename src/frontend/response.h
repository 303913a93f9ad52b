// Response assembly around page processing.
#pragma once

#include <cstddef>

class OutputStream;
struct RequestData;

// Runs the page for a filled request and returns one newly allocated response
// text (status line, header lines, Content-Length, blank line, body; free it
// with std::free) and its length in *length. An empty page body is sent as a
// single blank. Returns null, after writing to the system log, when the
// response could not be produced.
char* RunPage(RequestData* request, std::size_t* length);

// Appends Content-Length and the blank line to `headers` and joins them with
// the body (a single blank when empty) or, when set, request->binaryBody,
// which it frees. Returns the malloc'ed text, or null when out of memory.
char* AssembleResponse(RequestData* request, OutputStream& headers, OutputStream& body,
                       std::size_t* length);

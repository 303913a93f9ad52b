// WebData: a response in transport form, split into status line, header
// block (header lines joined by CRLF, no final blank line) and body.
#pragma once

#include <cstddef>
#include <string>

struct WebData {
  WebData() = default;
  // Splits a complete response text of `length` bytes (it may hold NUL bytes).
  // With `skipStatusLine` the header block starts after the status line;
  // without it the header block starts at the beginning of the text.
  WebData(const char* text, std::size_t length, bool skipStatusLine);

  // Appends "Status:" and the code and reason of the status line to the
  // header block when the status line carries a positive status code.
  void AddStatusHeader();

  std::string statusLine;  // e.g. "HTTP/1.0 200 OK", without line end
  std::string headers;     // header lines after the status line
  std::string body;        // everything after the blank line
};

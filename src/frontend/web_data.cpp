/*
 * Splits a raw response at its first CRLF and its first blank line, and can copy the status code
 * into a Status header.
 */
#include "frontend/web_data.h"

#include <cstdlib>
#include <string_view>

WebData::WebData(const char* text, std::size_t length, bool skipStatusLine) {
  std::string_view all(text, length);
  std::size_t lineEnd = all.find("\r\n");
  statusLine = all.substr(0, lineEnd);
  std::size_t headerStart = 0;
  // Without a CRLF the whole text is the status line, and skipping it leaves no headers.
  if (skipStatusLine) headerStart = lineEnd == std::string_view::npos ? length : lineEnd + 2;
  std::size_t headerEnd = all.find("\r\n\r\n", headerStart);
  // With no blank line, the rest is headers and body stays empty.
  if (headerEnd == std::string_view::npos) {
    headers = all.substr(headerStart);
    return;
  }
  headers = all.substr(headerStart, headerEnd - headerStart);
  body = all.substr(headerEnd + 4);
}

void WebData::AddStatusHeader() {
  std::size_t http = statusLine.find("HTTP/");
  if (http == std::string::npos) return;
  std::size_t space = statusLine.find(' ', http);
  if (space == std::string::npos) return;
  // strtol skips the leading blanks, as the web server would.
  if (std::strtol(statusLine.c_str() + space, nullptr, 10) <= 0) return;
  headers += "\r\nStatus: ";
  // Appends from the space onward; for example, "HTTP/1.0 404 Not Found" adds " 404 Not Found"
  // after "Status: ".
  headers.append(statusLine, space);
}

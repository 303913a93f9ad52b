/*
 * Tests WebData, which splits a raw answer into a status line, headers and a body at the first
 * CRLF and the first blank line, and can keep the status line among the headers. It also tests
 * AddStatusHeader, which appends a Status header taken from the status line.
 */
#include "frontend/web_data.h"

#include <gtest/gtest.h>

#include <string>

TEST(WebData, SplitsStatusLineHeadersAndBody) {
  const struct {
    std::string text;
    bool skipStatusLine;
    const char* status;
    const char* headers;
    std::string body;
  } cases[] = {
      {"HTTP/1.0 200 OK\r\nA: 1\r\nB: 2\r\n\r\nbody", true, "HTTP/1.0 200 OK", "A: 1\r\nB: 2",
       "body"},
      {"HTTP/1.0 200 OK\r\nA: 1\r\n\r\nbody", false, "HTTP/1.0 200 OK", "HTTP/1.0 200 OK\r\nA: 1",
       "body"},
      {"HTTP/1.0 200 OK\r\nA: 1\r\n\r\nx\r\n\r\ny", true, "HTTP/1.0 200 OK", "A: 1", "x\r\n\r\ny"},
      {std::string("S\r\nA: 1\r\n\r\na\0b", 14), true, "S", "A: 1", std::string("a\0b", 3)},
      {"HTTP/1.0 200 OK\r\nA: 1", true, "HTTP/1.0 200 OK", "A: 1", ""},
      {"no line end", true, "no line end", "", ""},
      {"", true, "", "", ""},
  };
  for (const auto& c : cases) {
    // The size is passed separately so the body may hold NUL bytes: in the fourth case, 1 + 2 + 4
    // + 2 + 2 + 3 gives the length 14, which counts the NUL.
    WebData data(c.text.data(), c.text.size(), c.skipStatusLine);
    EXPECT_EQ(data.statusLine, c.status) << c.text;
    EXPECT_EQ(data.headers, c.headers) << c.text;
    EXPECT_EQ(data.body, c.body) << c.text;
  }
}

// A header is added only when the word after the protocol is a positive number. It is "Status: "
// followed by the rest of the line after the protocol, leading spaces included, so three spaces
// after "HTTP/1.1" give four after "Status:".
TEST(WebData, AddsStatusHeaderForPositiveCodesOnly) {
  const struct {
    const char* statusLine;
    const char* expectedHeaders;
  } cases[] = {
      {"HTTP/1.0 200 OK", "A: 1\r\nStatus:  200 OK"},
      {"HTTP/1.0 302 Moved Temporarily", "A: 1\r\nStatus:  302 Moved Temporarily"},
      {"HTTP/1.1   404 Not Found", "A: 1\r\nStatus:    404 Not Found"},
      {"HTTP/1.0 0 Zero", "A: 1"},
      {"HTTP/1.0 -1 Negative", "A: 1"},
      {"HTTP/1.0 OK", "A: 1"},
      {"HTTP/1.0", "A: 1"},
      {"200 OK", "A: 1"},
      {"", "A: 1"},
  };
  for (const auto& c : cases) {
    WebData data;
    data.statusLine = c.statusLine;
    data.headers = "A: 1";
    // headers has no trailing CRLF, so the expected value shows that AddStatusHeader inserts the
    // separator itself.
    data.AddStatusHeader();
    EXPECT_EQ(data.headers, c.expectedHeaders) << c.statusLine;
  }
}

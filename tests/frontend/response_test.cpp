/*
 * Tests AssembleResponse, which joins a header stream and a page into one NUL-terminated response
 * that the caller frees with free, inserting a Content-Length header and the blank line before the
 * body. Assemble builds the fixed header and the page, frees the returned text and hands back its
 * bytes. The tests cover empty pages, embedded NUL bytes and a binary body that takes the page's
 * place.
 */
#include "frontend/response.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/output_stream.h"
#include "base/request_data.h"

namespace {
std::string Assemble(RequestData* request, const std::string& body) {
  OutputStream headers(256), page(16384);
  headers.WriteText("HTTP/1.0 200 OK\r\nContent-type: text/html");
  page.Write(body.data(), body.size());
  std::size_t length = 0;
  // length receives the size of the whole response, so text[length] must be the terminator, which
  // the next check relies on.
  char* text = AssembleResponse(request, headers, page, &length);
  EXPECT_NE(text, nullptr);
  EXPECT_EQ(text[length], '\0');
  std::string result(text, length);
  std::free(text);
  return result;
}

const char kHead[] = "HTTP/1.0 200 OK\r\nContent-type: text/html\r\nContent-Length: ";
}  // namespace

TEST(AssembleResponse, AddsContentLengthAndBlankLine) {
  RequestData request;
  EXPECT_EQ(Assemble(&request, "<p>hi</p>"), std::string(kHead) + "9\r\n\r\n<p>hi</p>");
  // An empty page is sent as one blank.
  EXPECT_EQ(Assemble(&request, ""), std::string(kHead) + "1\r\n\r\n ");
  // The body holds a NUL, so the count 3 shows that the length comes from the stream's size, not
  // from a string scan.
  std::string zeros("a\0b", 3);
  EXPECT_EQ(Assemble(&request, zeros), std::string(kHead) + "3\r\n\r\n" + zeros);
}

TEST(AssembleResponse, BinaryBodyReplacesThePageAndIsFreed) {
  RequestData request;
  // With a NUL at each end, the expected length of 10 can only come from binaryBodyLength.
  const char bytes[10] = {'\0', 1, 2, 3, 4, 5, 6, 7, 8, '\0'};
  request.binaryBody = static_cast<unsigned char*>(std::malloc(sizeof bytes));
  std::memcpy(request.binaryBody, bytes, sizeof bytes);
  request.binaryBodyLength = sizeof bytes;
  EXPECT_EQ(Assemble(&request, "page text"),
            std::string(kHead) + "10\r\n\r\n" + std::string(bytes, sizeof bytes));
  // AssembleResponse releases the binary body and nulls the pointer, so the test must not free it
  // itself.
  EXPECT_EQ(request.binaryBody, nullptr);
}

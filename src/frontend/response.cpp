/*
 * Runs a page into two scratch streams and joins them into one malloc'ed response. RunPage catches
 * the page's exceptions and logs failures. AssembleResponse adds Content-Length and copies the
 * headers followed by either the text body or the request's binary body.
 */
#include "frontend/response.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/output_stream.h"
#include "base/page_end.h"
#include "base/scratch_stream.h"
#include "base/request_data.h"
#include "base/system_log.h"
#include "engine/error_texts.h"
#include "frontend/page.h"

char* AssembleResponse(RequestData* request, OutputStream& headers, OutputStream& body,
                       std::size_t* length) {
  // A text body is therefore never sent empty.
  if (body.GetSize() == 0) body.Put(' ');
  bool binary = request->binaryBody != nullptr;
  // A negative binaryBodyLength is taken as 0.
  std::size_t bodySize =
      binary ? static_cast<std::size_t>(std::max<std::int64_t>(request->binaryBodyLength, 0))
             : body.GetSize();
  char line[64];
  std::snprintf(line, sizeof line, "\r\nContent-Length: %zu\r\n\r\n", bodySize);
  headers.WriteText(line);
  std::size_t headerSize = headers.GetSize();
  // The extra byte holds a terminating null that *length does not count.
  char* text = static_cast<char*>(std::malloc(headerSize + bodySize + 1));
  if (text != nullptr) {
    std::memcpy(text, headers.Data(), headerSize);
    std::memcpy(text + headerSize,
                binary ? static_cast<const void*>(request->binaryBody) : body.Data(), bodySize);
    text[headerSize + bodySize] = '\0';
    *length = headerSize + bodySize;
  }
  // Freed even when the allocation above failed, so the binary body never outlives this call.
  if (binary) {
    std::free(request->binaryBody);
    request->binaryBody = nullptr;
  }
  return text;
}

char* RunPage(RequestData* request, std::size_t* length) {
  *length = 0;
  char* text = nullptr;
  try {
    // Lent by the thread's pool: a page's buffers are allocated once per thread, not per request.
    ScratchStream headers;
    ScratchStream body;
    ProcessPage(request, body.get(), headers.get());
    text = AssembleResponse(request, *headers, *body, length);
  } catch (const PageEnd&) {
    // Memory exhaustion outside the page's own handler; answered as below.
  } catch (...) {
    SystemLog(kUnexpectedPageExceptionText);
    return nullptr;
  }
  // Also reached after a PageEnd, with text still null.
  if (text == nullptr) SystemLog(kResponseNoMemoryText);
  return text;
}

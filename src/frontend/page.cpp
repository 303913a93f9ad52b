#include "frontend/page.h"

#include <cstdio>

#include "engine/output_stream.h"
#include "engine/text_util.h"
#include "frontend/request_data.h"

namespace {
// Appends the whole file to `out`; false when it cannot be opened.
bool CopyFile(const char* path, COutputStream* out) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  char chunk[16384];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) out->Write(chunk, n);
  std::fclose(file);
  return true;
}
}  // namespace

// Shows the requested template as it is, without interpreting it.
void ProcessPage(RequestData* request, COutputStream* body, COutputStream* headers) {
  SetCurrentRequest(request);
  BoundedCopy(request->pathArgs, "SHOWPAGE", kPathArgsMax);
  BoundedCopy(request->sourceFile, request->physicalPath, kPathMax);
  if (request->physicalPath[0] != '\0' && CopyFile(request->physicalPath, body)) {
    headers->WriteText("HTTP/1.0 200 OK\r\nContent-type: text/html");
    return;
  }
  body->Reset();
  headers->WriteText("HTTP/1.0 404 Not Found\r\nContent-type: text/html");
  body->WriteText(
      "<html><body><h1>Not Found</h1><p>The requested page does not exist.</p></body></html>");
}

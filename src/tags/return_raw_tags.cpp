#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "base/file_names.h"
#include "base/file_read.h"
#include "base/output_stream.h"
#include "base/replacement_response.h"
#include "base/request_data.h"
#include "base/sandbox_access.h"
#include "base/text_util.h"
#include "engine/context.h"
#include "engine/interpreter.h"
#include "engine/tag_registry.h"
#include "tags/shared/skip_content.h"

// RETURNRAW: its interpreted body is the complete response (status line,
// headers, blank line, body) that replaces the page; "binarybody" names a
// file whose bytes become the response body. Ends the page by throwing the
// response (a OutputStream*) for page processing to send.
class CReturnRawContext : public CContext {
 public:
  using CContext::CContext;
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;
};

namespace {

// Position after the header part: after the first "\r\r", else "\n\n", else
// "\r\n\r\n"; else the last character.
std::size_t HeaderEnd(const std::string& text) {
  for (const char* separator : {"\r\r", "\n\n", "\r\n\r\n"}) {
    std::size_t at = text.find(separator);
    if (at != std::string::npos) return at + std::char_traits<char>::length(separator);
  }
  return text.empty() ? 0 : text.size() - 1;
}

// Reads the whole file into request->binaryBody; a missing or empty file, or
// one the page may not read, leaves it unset.
void LoadBinaryBody(RequestData* request, const char* name) {
  std::string path = ResolveFileName(request->physicalPath, name, request->docRootPrefix);
  std::string usable;
  if (!AccessiblePath(path.c_str(), false, true, &usable)) return;
  std::string bytes;
  if (!ReadRegularFile(usable.c_str(), &bytes) || bytes.empty()) return;
  auto* copy = static_cast<unsigned char*>(AllocOrThrow(bytes.size()));
  bytes.copy(reinterpret_cast<char*>(copy), bytes.size());
  std::free(request->binaryBody);
  request->binaryBody = copy;
  request->binaryBodyLength = static_cast<std::int64_t>(bytes.size());
}

// In the header part, a CR not followed by LF becomes LF.
void NormaliseRawHeaders(OutputStream* response) {
  std::string text(response->Data(), response->GetSize());
  std::size_t end = HeaderEnd(text);
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) text[i] = '\n';
  }
  response->Reset();
  response->Write(text);
}

}  // namespace

const char* CReturnRawContext::Run(const char* text, OutputStream* output, CContext* caller) {
  if (!output) return SkipContent(this, text, caller);
  auto response = std::make_unique<OutputStream>(128);
  Interpret(this, text, response.get(), caller);
  NormaliseRawHeaders(response.get());
  const char* binaryBody = Param("binarybody");
  if (binaryBody && request) LoadBinaryBody(request, binaryBody);
  ThrowReplacementResponse(std::move(response));
}

static const TagEntry kReturnRawTags[] = {{"RETURNRAW", MakeTag<CReturnRawContext>}};
static const TagFamily kReturnRawFamily(kReturnRawTags);

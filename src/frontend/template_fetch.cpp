/*
 * Decides what a page request shows. FetchRequestedTemplate looks up the cleaned path in the
 * template cache through the caller's TemplateLocker, chooses interpretation from the InterpretAll
 * switch or a marker in the text, and then applies the extension check. ShowPage runs the text
 * through the context or copies it into the body.
 */
#include "frontend/template_fetch.h"

#include <cstring>
#include <string>

#include "base/output_stream.h"
#include "base/path_cleanup.h"
#include "base/request_data.h"
#include "base/settings.h"
#include "base/text_util.h"
#include "engine/context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"

namespace {

constexpr const char* kMarkers[] = {"HAS_KRM_TAGS", "HAS_VANTIX_TAGS", "HAS_LUMENTRAIL_TAGS"};
constexpr std::size_t kExtensionListMax = 254;
constexpr const char* kExtensionSeparators = ",+-/\\\"<>(){}[]| \t\r\n";

}  // namespace

bool HasInterpretationMarker(const char* text) {
  if (!text) return false;
  const char* tags = std::strstr(text, "_TAGS");
  if (!tags) return false;
  std::size_t before = static_cast<std::size_t>(tags - text);
  for (const char* marker : kMarkers) {
    // For example, in "x HAS_VANTIX_TAGS" the 10-byte stem "HAS_VANTIX" is compared just before
    // "_TAGS". The check before >= stem keeps the comparison inside the text.
    std::size_t stem = std::strlen(marker) - 5;  // the marker without "_TAGS"
    if (before >= stem && std::strncmp(tags - stem, marker, stem) == 0) return true;
  }
  return false;
}

bool HasValidExtension(const char* path, const char* list) {
  if (!path || !list) return false;
  // At most 254 bytes of the list are used.
  std::string copy(list, strnlen(list, kExtensionListMax));
  std::size_t start = copy.find_first_not_of(kExtensionSeparators);
  while (start != std::string::npos) {
    std::size_t end = copy.find_first_of(kExtensionSeparators, start);
    std::string token = copy.substr(start, end == std::string::npos ? end : end - start);
    // For example, "htm, .html" yields .htm and .html.
    if (token[0] != '.') token = "." + token;
    if (TextEndsWith(path, token.c_str())) return true;
    start = end == std::string::npos ? end : copy.find_first_not_of(kExtensionSeparators, end);
  }
  return false;
}

const char* FetchRequestedTemplate(CContext* reporter, RequestData* request, OutputStream* body,
                                   TemplateLocker& holder, bool* interpret) {
  const char* path = request->physicalPath;
  const char* text = nullptr;
  *interpret = false;
  // The error template is the installation's; it is never shown as a page.
  if (!TextFind(path, "ErrorTemplate")) {
    std::string normalised(path);
    CleanUpPath(normalised);
    text = GetTemplateByPath(holder, normalised.c_str());
  }
  if (text) {
    *interpret = IsSwitchOn(PrefTextValue(PrefText::InterpretAll)) || HasInterpretationMarker(text);
  } else {
    ReportError(reporter, body, kErrTemplateNotFound, path);
  }
  // This check runs even after a not-found report, so a missing template with a wrong extension
  // writes both messages. A bad extension also discards a text that was found.
  if (IsSwitchOn(PrefTextValue(PrefText::CheckTemplateExtensions)) &&
      !HasValidExtension(path, PrefTextValue(PrefText::ValidTemplateExtensions))) {
    ReportError(reporter, body, kErrBadSuffix);
    text = nullptr;
  }
  return text;
}

void ShowPage(RequestData* request, CContext* functionSpace, OutputStream* body) {
  TemplateLocker holder(TheTemplateCache());
  bool interpret = false;
  const char* text = FetchRequestedTemplate(functionSpace, request, body, holder, &interpret);
  if (!text) {
    request->pageMissing = true;
    return;
  }
  if (interpret) {
    functionSpace->Run(text, body, functionSpace);
  } else {
    // Copies Size() bytes of the held item rather than stopping at a NUL.
    body->Write(text, holder.HeldItem()->Size());
  }
}

#include "frontend/template_fetch.h"

#include <cstring>
#include <string>

#include "engine/text_util.h"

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
    std::size_t stem = std::strlen(marker) - 5;  // the marker without "_TAGS"
    if (before >= stem && std::strncmp(tags - stem, marker, stem) == 0) return true;
  }
  return false;
}

bool HasValidExtension(const char* path, const char* list) {
  if (!path || !list) return false;
  std::string copy(list, strnlen(list, kExtensionListMax));
  std::size_t start = copy.find_first_not_of(kExtensionSeparators);
  while (start != std::string::npos) {
    std::size_t end = copy.find_first_of(kExtensionSeparators, start);
    std::string token = copy.substr(start, end == std::string::npos ? end : end - start);
    if (token[0] != '.') token = "." + token;
    if (TextEndsWith(path, token.c_str())) return true;
    start = end == std::string::npos ? end : copy.find_first_not_of(kExtensionSeparators, end);
  }
  return false;
}

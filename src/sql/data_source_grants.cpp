/*
 * Splits the grants on ';', each grant at its first ':' into a sandbox name and a ','-separated
 * source list, trims spaces and tabs, compares the sandbox with TextCompare and each source
 * exactly. The search stops at the first match.
 */
#include "sql/data_source_grants.h"

#include <string>
#include <string_view>

#include "base/text_util.h"

namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Calls `each` with every part of `text` between `separator`s, trimmed.
template <typename Each>
bool AnyPart(std::string_view text, char separator, Each each) {
  // Every part is passed, the last and empty ones too: "a;;b" yields "a", "" and "b".
  for (;;) {
    std::size_t cut = text.find(separator);
    if (each(Trimmed(text.substr(0, cut)))) return true;
    if (cut == std::string_view::npos) return false;
    text.remove_prefix(cut + 1);
  }
}

}  // namespace

bool DataSourceGranted(const char* grants, const char* sandbox, const char* dsn) {
  // A non-empty dsn also means empty parts can never match it.
  if (!grants || !sandbox || !dsn || !*sandbox || !*dsn) return false;
  const std::string wanted(dsn);
  return AnyPart(grants, ';', [&](std::string_view grant) {
    std::size_t colon = grant.find(':');
    if (colon == std::string_view::npos) return false;
    // Copied so that TextCompare gets a null-terminated string.
    std::string name(Trimmed(grant.substr(0, colon)));
    if (TextCompare(name.c_str(), sandbox) != 0) return false;
    return AnyPart(grant.substr(colon + 1), ',',
                   [&](std::string_view source) { return source == wanted; });
  });
}

#include "engine/tag_registry.h"

#include <cstdint>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "base/strings.h"
#include "base/text_util.h"
#include "engine/tag_grammar.h"

namespace {

struct Registry {
  struct Slot {
    std::string_view name;  // views into `names`; empty: a free slot
    TagFactory factory;
  };

  // Rebuilds the open-addressed table (at least four slots per name, so
  // probes stay short) from `names`; registration is rare, lookups are not.
  void Rebuild() {
    std::size_t size = 64;
    while (size < names.size() * 4) size *= 2;
    table.assign(size, Slot{{}, nullptr});
    for (const auto& [key, entry] : names) {
      std::size_t i = FoldedHash(entry.first.data(), entry.first.size()) & (size - 1);
      while (!table[i].name.empty()) i = (i + 1) & (size - 1);
      table[i] = Slot{entry.first, entry.second};
    }
  }

  // Upper-case names with their factories; the table's names view into them,
  // so a lookup from a stack buffer allocates nothing.
  std::map<CaseInsensitiveString, std::pair<std::string, TagFactory>> names;
  std::vector<Slot> table;
};

// Built on first use, so families may register from any file's static start-up.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// Upper-cases the tag name at `text` into `buf`; the length, or 0 when no name.
std::size_t UpperName(const char* text, char (&buf)[kTagNameMax + 1]) {
  std::size_t n = TagNameLength(text);
  for (std::size_t i = 0; i < n; ++i) buf[i] = UpperChar(text[i]);
  buf[n] = '\0';
  return n;
}

}  // namespace

TagFactory FindTagFactoryUpper(std::string_view upperName, std::uint64_t hash) {
  const Registry& r = TheRegistry();
  if (r.table.empty()) return nullptr;
  std::size_t mask = r.table.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Registry::Slot& slot = r.table[i];
    if (slot.name.empty()) return nullptr;
    if (slot.name == upperName) return slot.factory;
  }
}

void RegisterTag(const char* name, TagFactory factory) {
  std::size_t length = TagNameLength(name);
  if (length == 0 || name[length] != '\0') return;  // no text could ever name it
  Registry& r = TheRegistry();
  std::string upper(name);
  for (char& c : upper) c = UpperChar(c);
  r.names.erase(CaseInsensitiveString(name));
  r.names.emplace(CaseInsensitiveString(upper.c_str()), std::make_pair(upper, factory));
  r.Rebuild();
}

void UnregisterTag(const char* name) {
  Registry& r = TheRegistry();
  auto it = r.names.find(CaseInsensitiveString(name));
  if (it == r.names.end()) return;
  r.names.erase(it);
  r.Rebuild();
}

TagFactory FindTagFactory(const char* text) {
  char buf[kTagNameMax + 1];
  std::size_t n = UpperName(text, buf);
  return n == 0 ? nullptr : FindTagFactoryUpper(std::string_view(buf, n), FoldedHash(buf, n));
}

bool IsRegisteredTag(const char* text) { return FindTagFactory(text) != nullptr; }

CContext* CreateTagContext(CContext* creator, const char* text) {
  char buf[kTagNameMax + 1];
  std::size_t n = UpperName(text, buf);
  TagFactory factory =
      n == 0 ? nullptr : FindTagFactoryUpper(std::string_view(buf, n), FoldedHash(buf, n));
  return factory ? factory(creator, buf) : nullptr;
}

std::vector<std::string> RegisteredTagNames() {
  std::vector<std::string> out;
  for (const auto& entry : TheRegistry().names) out.push_back(entry.second.first);
  return out;
}

#include "engine/tag_registry.h"

#include <map>
#include <string_view>
#include <unordered_map>

#include "base/strings.h"
#include "base/text_util.h"
#include "engine/context.h"
#include "engine/tag_grammar.h"

namespace {

struct Registry {
  // Upper-case names own their text; the hash map's keys view into them, so
  // a lookup from a stack buffer allocates nothing.
  std::map<CaseInsensitiveString, std::string> names;
  std::unordered_map<std::string_view, TagFactory> factories;
};

// Built on first use, so families may register from any file's static start-up.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// Upper-cases the tag name at `text` into `buf`; the length, or 0 when no name.
std::size_t UpperName(const char* text, char (&buf)[CContext::kNameMax + 1]) {
  std::size_t n = TagNameLength(text);
  for (std::size_t i = 0; i < n; ++i) buf[i] = UpperChar(text[i]);
  buf[n] = '\0';
  return n;
}

// The factory registered under the upper-case name `upper` of `n` characters, or null.
TagFactory FactoryOf(const char* upper, std::size_t n) {
  const Registry& r = TheRegistry();
  auto it = r.factories.find(std::string_view(upper, n));
  return it == r.factories.end() ? nullptr : it->second;
}

}  // namespace

void RegisterTag(const char* name, TagFactory factory) {
  std::size_t length = TagNameLength(name);
  if (length == 0 || name[length] != '\0') return;  // no text could ever name it
  Registry& r = TheRegistry();
  UnregisterTag(name);
  std::string upper(name);
  for (char& c : upper) c = UpperChar(c);
  auto it = r.names.emplace(CaseInsensitiveString(upper.c_str()), upper).first;
  r.factories[it->second] = factory;
}

void UnregisterTag(const char* name) {
  Registry& r = TheRegistry();
  auto it = r.names.find(CaseInsensitiveString(name));
  if (it == r.names.end()) return;
  r.factories.erase(it->second);
  r.names.erase(it);
}

TagFactory FindTagFactory(const char* text) {
  char buf[CContext::kNameMax + 1];
  std::size_t n = UpperName(text, buf);
  return n == 0 ? nullptr : FactoryOf(buf, n);
}

bool IsRegisteredTag(const char* text) { return FindTagFactory(text) != nullptr; }

CContext* CreateTagContext(CContext* creator, const char* text) {
  char buf[CContext::kNameMax + 1];
  std::size_t n = UpperName(text, buf);
  TagFactory factory = n == 0 ? nullptr : FactoryOf(buf, n);
  return factory ? factory(creator, buf) : nullptr;
}

std::vector<std::string> RegisteredTagNames() {
  std::vector<std::string> out;
  for (const auto& entry : TheRegistry().names) out.push_back(entry.second);
  return out;
}

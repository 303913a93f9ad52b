// The tag registry: tag name -> factory. The interpreter knows no tag; each
// tag family declares one table of its tags near the end of its file and
// registers it with a static TagFamily object:
//
//   static const TagEntry kTextTags[] = {
//       {"UPPERCASE", MakeTag<CUpperCaseContext>},
//       {"LOWERCASE", MakeTag<CLowerCaseContext>},
//   };
//   static const TagFamily kTextFamily(kTextTags);
//
// Register a tag only once it works: a registered name changes how the
// interpreter treats text. Registration happens during static start-up (one
// thread); afterwards the registry is read without locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CContext;

// Creates a new context named `name` (the upper-case tag name) below `parent`.
using TagFactory = CContext* (*)(CContext* parent, const char* name);

template <class T>
CContext* MakeTag(CContext* parent, const char* name) {
  return new T(parent, name);
}

struct TagEntry {
  const char* name;    // upper-case tag name, at most 31 characters
  TagFactory factory;  // creates the tag's context class
};

// Adds one tag; a second registration of the same name (ignoring case)
// replaces the first. A name longer than 31 characters or holding a
// delimiter is ignored: no template text could name it.
void RegisterTag(const char* name, TagFactory factory);
// Removes a tag (for tests that register tags of their own).
void UnregisterTag(const char* name);

// Registers every entry of one family table at static start-up.
class TagFamily {
 public:
  template <std::size_t N>
  explicit TagFamily(const TagEntry (&entries)[N]) {
    for (const TagEntry& e : entries) RegisterTag(e.name, e.factory);
  }
};

// True when the name at `text` (after the tag prefix, up to a delimiter) is a
// registered tag, ignoring case.
bool IsRegisteredTag(const char* text);

// The registered factory for the name at `text`, or null.
TagFactory FindTagFactory(const char* text);
// The same for a whole name already upper-cased, with its FoldedHash.
TagFactory FindTagFactoryUpper(std::string_view upperName, std::uint64_t hash);

// Creates the tag context for the name at `text` below `creator`, or null when
// the name is not registered.
CContext* CreateTagContext(CContext* creator, const char* text);

// Every registered name in case-insensitive order.
std::vector<std::string> RegisteredTagNames();

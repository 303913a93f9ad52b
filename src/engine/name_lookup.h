// NameLookup: a value or tag name read once. When the interpreter meets a name
// it reads the word (as written and upper-cased) and asks the tag registry
// once; every context it then asks on the chain reuses that reading through
// LookupAt instead of scanning, folding and hashing the text again. The
// current lookup is per thread and scoped: a nested name (a value's
// parameters interpreted while it is answered) sets its own and restores the
// outer one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/tag_grammar.h"
#include "engine/tag_registry.h"

struct NameLookup {
  // Reads the name at `text` (after the open character, scope and tag prefix).
  explicit NameLookup(const char* text);
  NameLookup(const NameLookup&) = delete;
  NameLookup& operator=(const NameLookup&) = delete;

  // The word as written, and upper-cased; empty when the name is longer than
  // a value word may be (49 characters) or there is none.
  std::string_view Word() const { return {word, length}; }
  std::string_view Upper() const { return {upper, length}; }
  // True when the name is exactly `upperName` (an upper-case constant), ignoring case.
  bool Is(std::string_view upperName) const { return Upper() == upperName; }

  const char* text;               // where the name starts
  std::size_t length;             // of the word; 0 when there is none
  char word[kValueWordMax + 1];   // NUL-terminated
  char upper[kValueWordMax + 1];  // NUL-terminated
  std::uint64_t hash;             // FoldedHash of the word
  TagFactory factory;             // the tag registered under the name, or null
};

// The reading of the name at `text`: this thread's current one when it was
// read there, else a fresh one.
class NameAt {
 public:
  explicit NameAt(const char* text);
  NameAt(const NameAt&) = delete;
  NameAt& operator=(const NameAt&) = delete;

  const NameLookup& operator*() const { return *lookup_; }
  const NameLookup* operator->() const { return lookup_; }

 private:
  std::optional<NameLookup> own_;  // the fresh reading, when there was no current one
  const NameLookup* lookup_;       // the reading used; never null
};

// Makes `lookup` this thread's current reading for its life.
class NameLookupScope {
 public:
  explicit NameLookupScope(const NameLookup* lookup);
  ~NameLookupScope();
  NameLookupScope(const NameLookupScope&) = delete;
  NameLookupScope& operator=(const NameLookupScope&) = delete;

 private:
  const NameLookup* outer_;  // the enclosing name's reading, or null
};

// PageStores: the named values a scope context or the application context
// owns for the page: its text variables, and the stores other families attach
// (math variables, arrays, tables, functions, documents). A family defines its
// store as a class derived from PageStore and reaches it with Get<T>() (made
// on first use) or Find<T>() (null when never made); it answers the names its
// store holds by registering a StoreResolverEntry, so the contexts that own
// stores need no change for a new kind of store:
//
//   static const StoreResolverEntry kMathResolvers[] = {{20, ResolveMathVariable}};
//   static const StoreResolverFamily kMathResolverFamily(kMathResolvers);
//
// Ranks order the resolvers: arrays 10, math variables 20, functions 30.
// Stores belong to the page's thread and end with their context.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/variables.h"

class CContext;
class OutputStream;

class PageStore {
 public:
  PageStore() = default;
  virtual ~PageStore() = default;
  PageStore(const PageStore&) = delete;
  PageStore& operator=(const PageStore&) = delete;
};

class PageStores {
 public:
  PageStores() = default;
  PageStores(const PageStores&) = delete;
  PageStores& operator=(const PageStores&) = delete;

  TextVarStore& TextVariables() { return text_; }

  template <class T>
  T* Find() const {
    for (const auto& [kind, store] : others_) {
      if (kind == Kind<T>()) return static_cast<T*>(store.get());
    }
    return nullptr;
  }

  template <class T>
  T* Get() {
    if (T* found = Find<T>()) return found;
    others_.emplace_back(Kind<T>(), std::make_unique<T>());
    return static_cast<T*>(others_.back().second.get());
  }

 private:
  template <class T>
  static const void* Kind() {
    static const char kind = 0;
    return &kind;
  }

  TextVarStore text_;                                                       // text variables
  std::vector<std::pair<const void*, std::unique_ptr<PageStore>>> others_;  // by kind
};

// Answers `word` (the value name at `text`, read as a word) from a family's
// store in `stores`, owned by `holder`: writes the value to `output` and
// returns where interpretation continues, or returns null.
using StoreResolver = const char* (*)(CContext* holder, PageStores& stores, const char* word,
                                      const char* text, OutputStream* output, CContext* caller);

struct StoreResolverEntry {
  int rank;               // lower ranks are asked first
  StoreResolver resolve;  // the family's answer
};

void RegisterStoreResolver(const StoreResolverEntry& entry);

class StoreResolverFamily {
 public:
  template <std::size_t N>
  explicit StoreResolverFamily(const StoreResolverEntry (&entries)[N]) {
    for (const StoreResolverEntry& e : entries) RegisterStoreResolver(e);
  }
};

// Lists the variables of one type ("MATH", ...) that a family keeps in
// `stores`, in its own order, calling `each` with name and value text.
using VariableLister = void (*)(PageStores& stores,
                                const std::function<void(const char*, const char*)>& each);

struct VariableListerEntry {
  const char* type;     // the TYPE value that selects it, upper case
  VariableLister list;  // the family's listing
};

void RegisterVariableLister(const VariableListerEntry& entry);
// Every registered lister, in registration order.
const std::vector<VariableListerEntry>& VariableListers();

class VariableListerFamily {
 public:
  template <std::size_t N>
  explicit VariableListerFamily(const VariableListerEntry (&entries)[N]) {
    for (const VariableListerEntry& e : entries) RegisterVariableLister(e);
  }
};

// Writes the names of the values a family keeps in `stores` that a context's
// keyword listing shows (the application's global math variables), each
// followed by one blank.
using KeywordLister = void (*)(PageStores& stores, OutputStream* output);

void RegisterKeywordLister(KeywordLister lister);
// Runs every registered keyword lister over `stores`, in registration order.
void WriteStoredKeywords(PageStores& stores, OutputStream* output);

class KeywordListerFamily {
 public:
  template <std::size_t N>
  explicit KeywordListerFamily(const KeywordLister (&listers)[N]) {
    for (KeywordLister l : listers) RegisterKeywordLister(l);
  }
};

// The stored values of a scope or the application, in order: a text variable
// named by the word at `text` (at most 49 characters), then the registered
// store resolvers. A word that names a registered tag is never answered, so
// no stored value hides a tag. Returns the position after the word and its close
// character, or where a resolver continues; null when nothing answers.
const char* ResolveStoredValue(CContext* holder, PageStores& stores, const char* text,
                               OutputStream* output, CContext* caller);

// The position after a value name of `length` characters at `text` and the
// one close character after it (not beyond the end of the text).
inline const char* AfterValueName(const char* text, std::size_t length) {
  return text[length] ? text + length + 1 : text + length;
}

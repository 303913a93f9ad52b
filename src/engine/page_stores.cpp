/*
 * Holds the process-wide lists that families register into, and answers a stored value name from
 * text variables first, then from resolvers by rank.
 */
#include "engine/page_stores.h"

#include <algorithm>

#include "base/output_stream.h"
#include "engine/name_lookup.h"

namespace {

// Function-local statics exist before any static family object registers into them.
std::vector<StoreResolverEntry>& Resolvers() {
  static std::vector<StoreResolverEntry> resolvers;
  return resolvers;
}

std::vector<VariableListerEntry>& Listers() {
  static std::vector<VariableListerEntry> listers;
  return listers;
}

std::vector<KeywordLister>& KeywordListers() {
  static std::vector<KeywordLister> listers;
  return listers;
}

}  // namespace

void RegisterStoreResolver(const StoreResolverEntry& entry) {
  auto& all = Resolvers();
  // upper_bound puts a new entry after the others of its rank, so registering ranks 20, 10, 20
  // gives 10, 20, 20, with the two 20s in registration order.
  auto at = std::upper_bound(all.begin(), all.end(), entry.rank,
                             [](int rank, const StoreResolverEntry& e) { return rank < e.rank; });
  all.insert(at, entry);
}

void RegisterVariableLister(const VariableListerEntry& entry) { Listers().push_back(entry); }

const std::vector<VariableListerEntry>& VariableListers() { return Listers(); }

void RegisterKeywordLister(KeywordLister lister) { KeywordListers().push_back(lister); }

void WriteStoredKeywords(PageStores& stores, OutputStream* output) {
  for (KeywordLister list : KeywordListers()) list(stores, output);
}

const char* ResolveStoredValue(CContext* holder, PageStores& stores, const char* text,
                               OutputStream* output, CContext* caller) {
  NameAt name(text);
  NameLookupScope scope(&*name);  // the resolvers below read the same name
  // Length 0 covers both no word and one over 49 characters, which NameLookup reads as empty.
  if (name->length == 0 || name->factory) return nullptr;
  if (const char* value = stores.TextVariables().GetFolded(name->Upper(), name->hash)) {
    StreamWrite(output, value);
    return AfterValueName(text, name->length);
  }
  for (const StoreResolverEntry& e : Resolvers()) {
    // The first non-null answer wins, so a lower rank shadows higher ones for the same word.
    if (const char* next = e.resolve(holder, stores, name->word, text, output, caller)) return next;
  }
  return nullptr;
}

/*
 * Exposes the page's math variables to the engine: a store resolver writes a variable's number for
 * a name, a lister reports every variable under MATH, and a keyword lister writes the variable
 * names. All three look up the MathStore with Find and do nothing when the page has none.
 * MathParserOf is the way in for code that needs the parser itself. The tables at the end hand the
 * three functions to their family objects at namespace scope.
 */
#include "tags/shared/math_store.h"

#include <cstring>
#include <functional>

#include "base/output_stream.h"
#include "engine/context.h"

namespace {

constexpr std::size_t kNumberSize = 50;

const char* ResolveMathVariable(CContext*, PageStores& stores, const char* word, const char* text,
                                OutputStream* output, CContext*) {
  MathStore* store = stores.Find<MathStore>();
  MathValue value;
  // Null when the page has no math store or the parser does not know the name.
  if (!store || !store->parser.GetVariable(word, value)) return nullptr;
  WriteMathNumber(value, output);
  return AfterValueName(text, std::strlen(word));
}

void ListMathVariables(PageStores& stores,
                       const std::function<void(const char*, const char*)>& each) {
  MathStore* store = stores.Find<MathStore>();
  if (!store) return;
  MathValue value;
  char number[kNumberSize];
  for (int i = 0; i < MathParser::kSlots; ++i) {
    const char* name = store->parser.SlotName(i);
    // Slots without a name, or whose value cannot be read, are skipped.
    if (!name || !store->parser.GetVariable(name, value)) continue;
    FormatMathValue(value, number, sizeof number, kMathNumber);
    each(name, number);
  }
}

void WriteMathKeywords(PageStores& stores, OutputStream* output) {
  MathStore* store = stores.Find<MathStore>();
  for (int i = 0; store && i < MathParser::kSlots; ++i) {
    if (const char* name = store->parser.SlotName(i)) {
      StreamWrite(output, name);
      // Each name is followed by a blank, the last one included.
      StreamPut(output, ' ');
    }
  }
}

}  // namespace

MathParser* MathParserOf(CContext* context) {
  PageStores* stores = context ? context->Stores() : nullptr;
  return stores ? &stores->Get<MathStore>()->parser : nullptr;
}

void WriteMathNumber(const MathValue& value, OutputStream* output) {
  char number[kNumberSize];
  FormatMathValue(value, number, sizeof number, kMathNumber);
  StreamWrite(output, number);
}

namespace {

const StoreResolverEntry kMathResolvers[] = {{20, ResolveMathVariable}};
const StoreResolverFamily kMathResolverFamily(kMathResolvers);
const VariableListerEntry kMathListers[] = {{"MATH", ListMathVariables}};
const VariableListerFamily kMathListerFamily(kMathListers);
const KeywordLister kMathKeywordListers[] = {WriteMathKeywords};
const KeywordListerFamily kMathKeywordFamily(kMathKeywordListers);

}  // namespace

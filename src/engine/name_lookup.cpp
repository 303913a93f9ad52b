#include "engine/name_lookup.h"

#include "base/text_util.h"
#include "engine/context.h"

namespace {

thread_local const NameLookup* tCurrent = nullptr;

}  // namespace

NameLookup::NameLookup(const char* at) : text(at), factory(nullptr) {
  length = ReadWord(at, word, kValueWordMax);
  hash = kFoldedHashStart;
  for (std::size_t i = 0; i < length; ++i) {
    upper[i] = UpperChar(word[i]);
    hash = FoldedHashStep(hash, word[i]);
  }
  upper[length] = '\0';
  if (length > 0 && length <= CContext::kNameMax) factory = FindTagFactoryUpper(Upper(), hash);
}

NameAt::NameAt(const char* text) {
  if (tCurrent && tCurrent->text == text) {
    lookup_ = tCurrent;
  } else {
    own_.emplace(text);
    lookup_ = &*own_;
  }
}

NameLookupScope::NameLookupScope(const NameLookup* lookup) : outer_(tCurrent) { tCurrent = lookup; }

NameLookupScope::~NameLookupScope() { tCurrent = outer_; }

#include "engine/name_lookup.h"

#include "base/text_util.h"

namespace {

thread_local const NameLookup* tCurrent = nullptr;

}  // namespace

NameLookup::NameLookup(const char* at)
    : text(at), length(0), hash(kFoldedHashStart), factory(nullptr) {
  // One pass copies, upper-cases and hashes the word; a word longer than a
  // value word may be reads as none.
  while (!IsNameDelimiter(at[length])) {
    if (length == kValueWordMax) {
      length = 0;
      hash = kFoldedHashStart;
      break;
    }
    word[length] = at[length];
    upper[length] = UpperChar(at[length]);
    hash = FoldedHashStep(hash, at[length]);
    ++length;
  }
  word[length] = '\0';
  upper[length] = '\0';
  if (length > 0 && length <= kTagNameMax) factory = FindTagFactoryUpper(Upper(), hash);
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

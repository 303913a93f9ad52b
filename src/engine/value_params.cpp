/*
 * Implements ValueParams. The constructor copies the raw parameter text in the caller's syntax,
 * interprets it for self with the caller into text_, and parses that into set_, which Find and
 * FindOrWhole query.
 */
#include "engine/value_params.h"

#include "base/output_stream.h"
#include "engine/context.h"
#include "engine/interpreter.h"
#include "engine/page_stores.h"
#include "engine/tag_grammar.h"

namespace {
constexpr std::size_t kScratchCapacity = 256;
}  // namespace

ValueParams::ValueParams(CContext* self, const char* afterName, OutputStream* output,
                         CContext* caller, bool onlyAfterBlank)
    : next_(nullptr), hasText_(false) {
  // Without a following blank the value has no parameters, so hasText_ stays false and text_
  // empty.
  if (onlyAfterBlank && *afterName != ' ') {
    next_ = AfterValueName(afterName, 0);
    return;
  }
  OutputStream raw(kScratchCapacity);
  next_ = ReadValueParams(caller, afterName, &raw);
  hasText_ = raw.GetSize() > 0;
  // With no output, or with empty parameter text, interpretation and parsing are skipped and
  // Text() stays empty.
  if (!output || !hasText_) return;
  OutputStream interpreted(kScratchCapacity);
  Interpret(self, raw.GetText(), &interpreted, caller);
  text_.assign(interpreted.Data(), interpreted.GetSize());
  set_.Parse(text_.c_str(), caller->syntax.attributeParams);
}

const char* ValueParams::FindOrWhole(const char* name) const {
  const char* value = Find(name);
  return value ? value : Text();
}

// The frame every transforming text tag shares: skipped without an output;
// otherwise its content is interpreted into a private buffer first and then
// transformed into the output.
#pragma once

#include <cstddef>

#include "base/output_stream.h"
#include "engine/context.h"
#include "tags/shared/skip_content.h"

class CTextFrameContext : public CContext {
 public:
  using CContext::CContext;

  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    if (!output) return SkipContent(this, text, caller);
    OutputStream content(512);
    const char* after = CContext::Run(text, &content, caller);
    Transform(content.GetText(), content.GetSize(), *output);
    return after;
  }

 protected:
  // `text` (NUL-terminated at `length`) may be changed in place.
  virtual void Transform(char* text, std::size_t length, OutputStream& output) = 0;
};

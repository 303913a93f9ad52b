// The frame of a tag that runs its content once per item of a list and
// answers its sub-tags (named in `keywords`) for the current item.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "base/output_stream.h"
#include "engine/context.h"
#include "engine/tag_grammar.h"

// Answers the sub-tags named in `keywords` through `Write` (only with an output).
class CIteratingContext : public CContext {
 public:
  CIteratingContext(CContext* parent, const char* name, const char* names)
      : CContext(parent, name) {
    keywords = names;
  }

  const char* ResolveName(const char* text, OutputStream* output, CContext* caller) override {
    for (const char* word = keywords; *word;) {
      std::size_t length = std::strcspn(word, " ");
      std::string keyword(word, length);
      if (MatchKeyword(text, keyword.c_str())) {
        if (output) Write(keyword.c_str(), *output);
        return ReadValueParams(caller, text + length, nullptr);
      }
      word += length + (word[length] == ' ' ? 1 : 0);
    }
    return nullptr;
  }

 protected:
  virtual void Write(const char* keyword, OutputStream& output) = 0;

  // Runs the content once with output; the tag is the caller of its content.
  const char* RunOnce(const char* text, OutputStream* output) {
    return CContext::Run(text, output, this);
  }
};

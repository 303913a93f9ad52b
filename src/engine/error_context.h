// CErrorContext: the context error messages and the error template are
// interpreted in. It answers the error's parameters and a few request values;
// every other name goes on up the reporting context's chain. Lives for one
// report; the parameter texts are not owned and must outlive it.
#pragma once

#include "base/output_stream.h"
#include "engine/context.h"

class CErrorContext : public CContext {
 public:
  // Bit i of `pageTextParams` marks parameter i + 1 as page text, written as
  // it is; the other parameters are escaped.
  CErrorContext(CContext* reporter, const char* param1, const char* param2, const char* param3,
                const char* param4, unsigned pageTextParams = 0);

  const char* ResolveName(const char* text, OutputStream* output, CContext* caller) override;

  // The message text, read by the error template as [errormessage].
  OutputStream& Message() { return message_; }

 private:
  // The text a value name writes, or null when the name is not answered here;
  // `*pageText` tells whether it is written without escaping.
  const char* ValueOf(const char* text, std::size_t* nameLength, bool* pageText) const;

  const char* params_[4];  // the error's parameters; never null
  unsigned pageTextParams_;  // parameters that are page text (bit 0: the first)
  OutputStream message_;  // the produced message
};

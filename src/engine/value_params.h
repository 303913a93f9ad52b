// ValueParams: the parameters of a value tag answered by a context ([date
// format=x], [getcookie name=x], [include file=x]). The parameter text after
// the name runs to the close character that balances the brackets; with an
// output it is interpreted (answering context's loop, asking context as
// caller) and parsed in the caller's syntax. Without an output nothing is
// interpreted: the value is inside skipped text.
#pragma once

#include <string>

#include "base/cgi_parameters.h"

class CContext;
class OutputStream;

class ValueParams {
 public:
  // `afterName` is the position just after the value name. With
  // `onlyAfterBlank` the value has parameters only when a blank follows it.
  ValueParams(CContext* self, const char* afterName, OutputStream* output, CContext* caller,
              bool onlyAfterBlank = false);
  ValueParams(const ValueParams&) = delete;
  ValueParams& operator=(const ValueParams&) = delete;

  // Where interpretation continues after the value.
  const char* Next() const { return next_; }
  // The value had parameter text (before interpretation).
  bool HasText() const { return hasText_; }
  // The whole interpreted parameter text ("" without an output).
  const char* Text() const { return text_.c_str(); }
  // A parameter by name ignoring case, or null.
  const char* Find(const char* name) const { return set_.Find(name); }
  // The named parameter, else the whole interpreted text.
  const char* FindOrWhole(const char* name) const;

 private:
  const char* next_;    // position after the value and its parameters
  bool hasText_;        // parameter text was present
  std::string text_;    // interpreted parameter text
  CgiParameters set_;  // text_ parsed in the caller's syntax
};

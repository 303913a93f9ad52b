// ScratchParams: an empty parameter set lent from this thread's pool for one
// scope and given back, emptied, at its end, so a set filled for a moment
// (a function call's parameters) reuses its arrays and buffers instead of
// allocating them per use. Nested scopes each get their own set; sets beyond
// the pool's size are freed on return.
#pragma once

#include "base/cgi_parameters.h"

class ScratchParams {
 public:
  ScratchParams();
  ~ScratchParams();
  ScratchParams(const ScratchParams&) = delete;
  ScratchParams& operator=(const ScratchParams&) = delete;

  CgiParameters* get() const { return set_; }

 private:
  CgiParameters* set_;  // owned while lent; empty when lent
};

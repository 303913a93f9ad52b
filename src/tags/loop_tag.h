// CLoopContext, the counted LOOP: runs its content for index = START, START +
// ADVANCE, ... while the index has not passed END. Inside, [index] writes the
// current index and [break] ends the loop after the current iteration; both
// belong to the innermost LOOP around them.
#pragma once

#include <cstdint>

#include "engine/context.h"

class CLoopContext : public CContext {
 public:
  CLoopContext(CContext* parent, const char* name);
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;
  const char* ResolveName(const char* text, OutputStream* output, CContext* caller) override;

 private:
  int64_t ReadBound(const char* param, int64_t fallback, OutputStream* output);
  bool Runs() const;
  bool Advance();

  int64_t start_ = 1;    // first index
  int64_t end_ = 0;      // last index the loop may reach
  int64_t advance_ = 1;  // step; 0 never loops
  int64_t index_ = 0;    // current index while running
  bool break_ = false;   // [break] met in this iteration
};

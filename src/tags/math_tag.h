// CMathContext, the MATH tag: interprets its content into an expression,
// evaluates it with the math variables of the chosen scope and writes the
// result as a number, a date or a time. An expression that fails writes
// nothing.
#pragma once

#include "engine/context.h"
#include "expr/math_value.h"

class MathParser;

class CMathContext : public CContext {
 public:
  CMathContext(CContext* parent, const char* name) : CContext(parent, name) {}
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;

 private:
  MathParser* ChooseTable();
  MathKind OutputKind() const;
};

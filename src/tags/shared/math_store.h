// The math variables of a scope or of the application: a MathParser kept in
// the context's page stores, made on first use and ending with the context.
// Registering this family also makes [name] read a math variable (as a
// number) and LISTVARIABLES list them under the type "MATH".
#pragma once

#include "engine/page_stores.h"
#include "expr/math_parser.h"

class CContext;

class MathStore : public PageStore {
 public:
  MathParser parser;  // the variable table and its evaluator
};

// The math table of `context` (made when it has stores but no table yet), or
// null for a null context or one that owns no stores.
MathParser* MathParserOf(CContext* context);

// Writes a math value as [name] shows it: a number, in at most 49 characters.
void WriteMathNumber(const MathValue& value, OutputStream* output);

// The error codes of the arithmetic evaluator, shared by the parser and its
// operators.
#pragma once

#include <cstdint>

// Error codes of evaluation; 0 is success.
enum MathError : int16_t {
  kMathOk = 0,
  kMathSyntax = 1,
  kMathUnbalanced = 2,
  kMathDivisionByZero = 3,
  kMathUnknownVariable = 4,
  kMathTooManyVariables = 5,
  kMathUnknownFunction = 6,
  kMathArgumentCount = 7,
  kMathMissingArgument = 8,
  kMathEmpty = 9,
  kMathWrongKind = 10,
};

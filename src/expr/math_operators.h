// The operators of the arithmetic evaluator on MathValue values, with the
// calendar arithmetic of dates and times (a partial date acts as a duration).
// Each returns the evaluator's error code (0 on success); the result replaces
// the left operand.
#pragma once

#include "expr/math_value.h"

// `op` is one of + - * / % \ ^ ~ = ! < > & |.
int ApplyMathOperator(char op, MathValue& left, const MathValue& right);
// Unary minus.
int NegateMathValue(MathValue& v);

// The operators of the arithmetic evaluator on CEquationNum values, with the
// calendar arithmetic of dates and times (a partial date acts as a duration).
// Each returns the evaluator's error code (0 on success); the result replaces
// the left operand.
#pragma once

#include "expr/equation_num.h"

// `op` is one of + - * / % \ ^ ~ = ! < > & |.
int ApplyMathOperator(char op, CEquationNum& left, const CEquationNum& right);
// Unary minus.
int NegateMathValue(CEquationNum& v);

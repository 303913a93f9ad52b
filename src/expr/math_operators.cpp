#include "expr/math_operators.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "base/text_util.h"
#include "expr/math_error.h"

namespace {

bool IsText(const MathValue& v) { return v.kind == kMathText; }

// Integer part of `x` clamped to the 64-bit range; not-a-number reads as 0.
int64_t ToInteger(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (x <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(x);
}

// C remainder (sign of `a`) without the one overflowing case; `b` is not 0.
int64_t Remainder(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }

int FieldQuotient(int a, int b) { return b == 0 ? 0 : a / b; }
int FieldRemainder(int a, int b) { return b == 0 ? 0 : a % b; }
double WholeQuotient(double a, double b) { return std::trunc(a / b); }

// One of + - * / % on two operands, with the given forms of / and %.
template <typename T>
T Combine(char op, T a, T b, T (*quotient)(T, T), T (*remainder)(T, T)) {
  switch (op) {
    case '+':
      return a + b;
    case '-':
      return a - b;
    case '*':
      return a * b;
    case '/':
      return quotient(a, b);
    default:
      return remainder(a, b);
  }
}

int16_t CombineFields(char op, int a, int b) {
  return static_cast<int16_t>(Combine<int>(op, a, b, FieldQuotient, FieldRemainder));
}

// Both operands are dates. With a complete right date (left as well for +)
// the day numbers are combined; otherwise the fields, as durations.
void DateArithmetic(char op, MathValue& left, const MathValue& right) {
  const DateValue& a = left.date;
  const DateValue& b = right.date;
  double na = static_cast<double>(a.DayNumber());
  double nb = static_cast<double>(b.DayNumber());
  bool whole =
      b.IsComplete() && (op != '+' || a.IsComplete()) && !((op == '/' || op == '%') && nb == 0);
  DateValue r;
  if (whole) {
    double n = Combine<double>(op, na, nb, WholeQuotient, std::fmod);
    // A day count no date can hold (before year 0, beyond a 16-bit year)
    // stays a plain number.
    if (!DateFromDayNumber(n, r)) return left.SetNumber(n);
  } else {
    r.day = CombineFields(op, a.day, b.day);
    r.month = CombineFields(op, a.month, b.month);
    r.year = CombineFields(op, a.year, b.year);
    r.Normalize();
  }
  left.SetDate(r);
}

double SecondsQuotient(double a, double b) { return b == 0 ? 0 : a / b; }

double SecondsRemainder(double a, double b) {
  int64_t ib = ToInteger(std::floor(b));
  return ib == 0 ? 0 : static_cast<double>(Remainder(ToInteger(std::floor(a)), ib));
}

// Both operands are times: field-wise, then wrapped into one day.
void TimeArithmetic(char op, MathValue& left, const MathValue& right) {
  const TimeValue& a = left.time;
  const TimeValue& b = right.time;
  TimeValue r;
  r.hour = CombineFields(op, a.hour, b.hour);
  r.minute = CombineFields(op, a.minute, b.minute);
  double seconds = Combine<double>(op, a.seconds, b.seconds, SecondsQuotient, SecondsRemainder);
  // Whole days of seconds change nothing after wrapping; dropping them keeps
  // the carry loops short.
  r.seconds = std::isfinite(seconds) ? std::fmod(seconds, 86400.0) : 0;
  r.Normalize();
  left.SetTime(r);
}

// After the value computation: dates with dates and times with times are
// recomputed in calendar terms; anything else is a plain number.
void FinishArithmetic(char op, double value, MathValue& left, const MathValue& right) {
  if (left.kind == right.kind && left.kind == kMathDate) return DateArithmetic(op, left, right);
  if (left.kind == right.kind && left.kind == kMathTime) return TimeArithmetic(op, left, right);
  left.SetNumber(value);
}

int AddSubtractMultiply(char op, MathValue& left, const MathValue& right) {
  double l = left.value, r = right.value;
  double v = op == '+' ? l + r : op == '-' ? l - r : l * r;
  if (IsText(left)) {
    left.SetNumber(v);
    return kMathOk;
  }
  FinishArithmetic(op, v, left, right);
  return kMathOk;
}

int Divide(char op, MathValue& left, const MathValue& right) {
  if (IsText(left) || IsText(right)) return kMathWrongKind;
  double l = left.value, r = right.value;
  if (r == 0) return kMathDivisionByZero;
  if (op == '/') {
    FinishArithmetic(op, l / r, left, right);
    return kMathOk;
  }
  int64_t ir = ToInteger(op == '%' ? std::floor(r) : std::trunc(r));
  if (ir == 0) return kMathDivisionByZero;
  if (op == '%') {
    FinishArithmetic(op, static_cast<double>(Remainder(ToInteger(std::floor(l)), ir)), left, right);
    return kMathOk;
  }
  bool calendar = left.kind == kMathDate || left.kind == kMathTime;
  left.SetNumber(!calendar && Remainder(ToInteger(std::trunc(l)), ir) == 0 ? 1 : 0);
  return kMathOk;
}

int TextOperator(char op, MathValue& left, const MathValue& right) {
  if (!IsText(right)) return kMathWrongKind;
  const char* a = left.Text();
  const char* b = right.Text();
  bool r = false;
  switch (op) {
    case '^':
      r = TextFind(a, b) != nullptr;
      break;
    case '~':
      r = TextBeginsWith(a, b);
      break;
    case '=':
      r = TextCompare(a, b) == 0;
      break;
    case '!':
      r = TextCompare(a, b) != 0;
      break;
    case '<':
      r = TextCompare(a, b) < 0;
      break;
    case '>':
      r = TextCompare(a, b) > 0;
      break;
    case '&':
      r = *a && *b;
      break;
    default:
      r = *a || *b;
      break;
  }
  left.SetNumber(r ? 1 : 0);
  return kMathOk;
}

bool Compare(char op, double l, double r) {
  switch (op) {
    case '=':
      return l == r;
    case '!':
      return !(l == r);
    case '<':
      return l < r;
    case '>':
      return l > r;
    case '&':
      return l != 0 && r != 0;
    default:
      return l != 0 || r != 0;
  }
}

}  // namespace

int ApplyMathOperator(char op, MathValue& left, const MathValue& right) {
  switch (op) {
    case '+':
    case '-':
    case '*':
      return AddSubtractMultiply(op, left, right);
    case '/':
    case '%':
    case '\\':
      return Divide(op, left, right);
    case '^':
      if (IsText(left)) return TextOperator(op, left, right);
      if (IsText(right)) return kMathWrongKind;
      left.SetNumber(std::pow(left.value, right.value));
      return kMathOk;
    case '~':
      return IsText(left) ? TextOperator(op, left, right) : kMathWrongKind;
    default:
      if (IsText(left)) return TextOperator(op, left, right);
      left.SetNumber(Compare(op, left.value, right.value) ? 1 : 0);
      return kMathOk;
  }
}

int NegateMathValue(MathValue& v) {
  switch (v.kind) {
    case kMathText:
      return kMathWrongKind;
    case kMathTime:
      v.time.hour = static_cast<int16_t>(-v.time.hour);
      v.time.minute = static_cast<int16_t>(-v.time.minute);
      v.time.seconds = -v.time.seconds;
      v.value = -v.value;
      return kMathOk;
    case kMathDate:
      // Negated fields keep a partial date usable as a negative duration.
      v.date.day = static_cast<int16_t>(-v.date.day);
      v.date.month = static_cast<int16_t>(-v.date.month);
      v.date.year = static_cast<int16_t>(-v.date.year);
      v.value = -v.value;
      return kMathOk;
    default:
      v.value = -v.value;
      return kMathOk;
  }
}

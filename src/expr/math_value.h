// MathValue: one value of the arithmetic evaluator, a number, a date, a
// time or a text. `value` always holds the numeric reading (the number, the
// date's day number, the time's seconds since midnight); the date, time and
// text fields are meaningful only for their own kind. The text buffer is
// owned, created on first use and kept for reuse.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/output_stream.h"
#include "expr/date_value.h"
#include "expr/time_value.h"

// Token and value kinds of the evaluator; the value kinds double as the output
// kinds of FormatMathValue.
enum MathKind : int16_t {
  kMathNone = 0,
  kMathName = 1,
  kMathOperator = 2,
  kMathNumber = 3,
  kMathDate = 4,
  kMathTime = 5,
  kMathText = 6,
};

class MathValue {
 public:
  explicit MathValue(double number = 0);
  virtual ~MathValue();
  MathValue(const MathValue& other);
  MathValue& operator=(const MathValue& other);

  // Makes this the number `number`, keeping the date, time and text fields.
  void SetNumber(double number);
  // Sets the value from literal text of kind number, date, time or text.
  void SetFromLiteral(const char* text, std::size_t length, MathKind kind);
  // Makes this the given date or time; value becomes its day number or seconds.
  void SetDate(const DateValue& d);
  void SetTime(const TimeValue& t);
  // The text of a text value ("" when there is none).
  const char* Text() const;

  double value;    // numeric reading of the value
  MathKind kind;   // kMathNumber, kMathDate, kMathTime or kMathText
  DateValue date;  // meaningful when kind is kMathDate
  TimeValue time;  // meaningful when kind is kMathTime

 private:
  OutputStream* TextBuffer();

  OutputStream* text_;  // owned text of a text value; null until first needed
};

// The date whose day number is `n`; false, leaving `d` unchanged, when `n` is
// negative, not a number, or beyond what a 16-bit year can hold.
bool DateFromDayNumber(double n, DateValue& d);
// The time `x` seconds after midnight, wrapped into one day; any `x` is safe.
void TimeFromSeconds(double x, TimeValue& t);

// Writes `v` into `buffer` (at most size - 1 bytes, always terminated) as a
// number ("%.15g"), a date (with `dateFormat`, or the date writer's default
// when null), a time (the time writer's default format) or a text.
void FormatMathValue(const MathValue& v, char* buffer, std::size_t size, MathKind outputKind,
                     const char* dateFormat = nullptr);

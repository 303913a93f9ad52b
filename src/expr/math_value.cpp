/*
 * Implements the evaluator's value type and its conversions. The number, date and time setters
 * keep `value` as the numeric reading, and a text value's buffer is allocated on first use and
 * then reused. FormatMathValue prints a value as any output kind, converting `value` when the
 * stored kind differs, so a number can print as a date.
 */
#include "expr/math_value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/text_util.h"

namespace {
constexpr std::size_t kTextCapacity = 32;

// Day numbers a date can hold (16-bit years); beyond them the day-number
// conversion would wrap the year.
constexpr double kMaxDayNumber = 32767.0 * 365.0;
constexpr double kSecondsPerDay = 86400.0;
}  // namespace

MathValue::MathValue(double number) : value(number), kind(kMathNumber), text_(nullptr) {}

MathValue::~MathValue() { delete text_; }

// Starts as the number 0 with no buffer, so the assignment allocates one only when `other` has
// text.
MathValue::MathValue(const MathValue& other) : MathValue(0) { *this = other; }

MathValue& MathValue::operator=(const MathValue& other) {
  if (this == &other) return *this;
  value = other.value;
  kind = other.kind;
  date = other.date;
  time = other.time;
  // Bytes are copied rather than the pointer shared, so each value stays the only owner of its
  // buffer and each destructor deletes its own.
  if (other.text_) {
    OutputStream* t = TextBuffer();
    t->Reset();
    t->Write(other.text_->Data(), other.text_->GetSize());
  }
  return *this;
}

OutputStream* MathValue::TextBuffer() {
  if (!text_) text_ = new OutputStream(kTextCapacity);
  return text_;
}

void MathValue::SetNumber(double number) {
  value = number;
  kind = kMathNumber;
}

void MathValue::SetDate(const DateValue& d) {
  date = d;
  value = static_cast<double>(d.DayNumber());
  kind = kMathDate;
}

void MathValue::SetTime(const TimeValue& t) {
  time = t;
  value = t.TotalSeconds();
  kind = kMathTime;
}

// The number case reads with atof up to the terminating NUL and ignores `length`; only the text
// case uses `length`, and it leaves `value` as it was.
void MathValue::SetFromLiteral(const char* text, std::size_t length, MathKind newKind) {
  switch (newKind) {
    case kMathDate: {
      // An unreadable date stays the zero date (day number 0).
      DateValue d;
      d.Read(text);
      SetDate(d);
      break;
    }
    case kMathTime: {
      TimeValue t;
      t.Read(text);
      SetTime(t);
      break;
    }
    case kMathText: {
      OutputStream* t = TextBuffer();
      t->Reset();
      t->Write(text, length);
      kind = kMathText;
      break;
    }
    default:
      SetNumber(std::atof(text));
      break;
  }
}

const char* MathValue::Text() const { return text_ ? text_->GetText() : ""; }

bool DateFromDayNumber(double n, DateValue& d) {
  // The negated range test also rejects NaN, because both comparisons are false for it; the cast
  // truncates, so 2.9 becomes day 2.
  if (!(n >= 0 && n <= kMaxDayNumber)) return false;
  d.SetDayNumber(static_cast<int64_t>(n));
  return true;
}

// fmod keeps the sign of `x`, so 90000 becomes 3600 and -3600 stays -3600; infinities and NaN
// become 0.
void TimeFromSeconds(double x, TimeValue& t) {
  // Whole days change nothing once the time wraps; dropping them first keeps
  // the fields small for any magnitude.
  t.SetTotalSeconds(std::isfinite(x) ? std::fmod(x, kSecondsPerDay) : 0);
}

static void FormatDate(const MathValue& v, char* buffer, std::size_t size, const char* format) {
  DateValue d = v.date;
  // Any other kind is read as a day number truncated toward zero; a number out of range prints the
  // default DateValue.
  if (v.kind != kMathDate) {
    d = DateValue();
    DateFromDayNumber(std::trunc(v.value), d);
  }
  d.Write(buffer, size, format);
}

static void FormatTime(const MathValue& v, char* buffer, std::size_t size) {
  TimeValue t = v.time;
  if (v.kind != kMathTime) TimeFromSeconds(v.value, t);
  t.Write(buffer, size);
}

void FormatMathValue(const MathValue& v, char* buffer, std::size_t size, MathKind outputKind,
                     const char* dateFormat) {
  if (size == 0) return;
  buffer[0] = '\0';
  switch (outputKind) {
    case kMathDate:
      FormatDate(v, buffer, size, dateFormat);
      break;
    case kMathTime:
      FormatTime(v, buffer, size);
      break;
    case kMathText:
      BoundedCopy(buffer, v.Text(), size - 1);
      break;
    default:
      // Fifteen significant digits: 0.1 + 0.2 prints as 0.3, and 1e20 prints as 1e+20.
      std::snprintf(buffer, size, "%.15g", v.value);
      break;
  }
}

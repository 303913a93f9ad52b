// Date and time reading, normalising and writing, and FORMAT patterns. The
// first line is the order or pattern, the rest the value text.
#include <cmath>
#include <string>

#include "expr/date_value.h"
#include "expr/format_value.h"
#include "expr/time_value.h"
#include "fuzz_input.h"

namespace {

void CheckDate(DateValue date) {
  date.Normalize();
  if (date.month < 1 || date.month > 12) __builtin_trap();
  if (date.day < 1 || date.day > DaysInMonth(date.month, date.year)) __builtin_trap();
  // Day numbers are one-to-one from year 1 on (year 0 gives 29 February and
  // 1 March the same number).
  if (date.year >= 1) {
    DateValue back;
    back.SetDayNumber(date.DayNumber());
    if (back.day != date.day || back.month != date.month || back.year != date.year) {
      __builtin_trap();
    }
  }
  Sink(date.Format("%A %d %B %Y %j").size());
}

void CheckTime(TimeValue time) {
  time.Normalize();
  if (time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59) __builtin_trap();
  if (!(time.seconds >= 0 && time.seconds < 60)) __builtin_trap();
  Sink(time.Format("%I:%M:%S %p").size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line, rest;
  SplitFirstLine(data, size, &line, &rest);
  std::string text = rest.substr(0, rest.find('\0'));

  DateValue date;
  if (date.Read(text.c_str(), line.c_str()) > text.size()) __builtin_trap();
  CheckDate(date);
  Sink(DateOrderFromFormat(line.c_str()).size());

  TimeValue time;
  if (time.Read(text.c_str()) > text.size()) __builtin_trap();
  CheckTime(time);
  time.SetTotalSeconds(std::strtod(text.c_str(), nullptr));
  CheckTime(time);

  if (FormatValue(("%" + line).c_str(), text.c_str()).size() > 255) __builtin_trap();
  if (FormatValue(line.c_str(), text.c_str()).size() > 255) __builtin_trap();
  return 0;
}

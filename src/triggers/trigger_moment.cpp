/*
 * Finds the next moment a six-field trigger schedule matches, and formats the clock's moments as
 * the text rows store. Parse turns the schedule into a fixed value or a free slot per field.
 * Search then walks year, month, day, hour, minute and second depth first, taking the smallest
 * allowed value at each level and backing up when a deeper field has no fit. The first full match
 * it reaches is therefore the earliest one strictly after now. Free years only run from now's year
 * to kYearsAhead past it.
 */
#include "triggers/trigger_moment.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "expr/date_value.h"
#include "expr/time_value.h"

namespace {

constexpr int kFields = 6;
constexpr int kMaxFieldLength = 19;
// The longest gap between two years that hold a given day (29 February).
constexpr int kYearsAhead = 8;

// Index 0 is the year and 5 the second, which is the order Search fills them in, most significant
// first.
int& Field(Moment& m, int i) {
  int* fields[kFields] = {&m.year, &m.month, &m.day, &m.hour, &m.minute, &m.second};
  return *fields[i];
}
int Field(const Moment& m, int i) { return Field(const_cast<Moment&>(m), i); }

struct Pattern {
  bool fixed[kFields] = {};
  int value[kFields] = {};
};

// Month and day count from 1; the other fields count from 0.
int Lowest(int i) { return i == 1 || i == 2 ? 1 : 0; }

int Highest(int i, const Moment& candidate, const Moment& now) {
  switch (i) {
    case 0:
      return now.year + kYearsAhead;
    case 1:
      return 12;
    case 2:
      // Uses the month and year the candidate already holds, so day 29 is reachable in February of
      // a leap year.
      return DaysInMonth(candidate.month, candidate.year);
    case 3:
      return 23;
    default:
      return 59;
  }
}

// Only the first six blank-separated tokens are read, and text after them is ignored. A token
// starting with '*' leaves the field free. A token that starts with neither a digit nor a sign
// followed by a digit fixes the field at now's value: "x" as the hour at 14:05 fixes hour 14.
bool Parse(const char* text, const Moment& now, Pattern* p) {
  const char* at = text;
  for (int i = 0; i < kFields; ++i) {
    while (*at && std::isspace(static_cast<unsigned char>(*at))) ++at;
    const char* start = at;
    while (*at && !std::isspace(static_cast<unsigned char>(*at))) ++at;
    if (at == start || at - start > kMaxFieldLength) return false;
    if (*start == '*') continue;
    p->fixed[i] = true;
    bool number =
        std::isdigit(static_cast<unsigned char>(*start)) ||
        ((*start == '-' || *start == '+') && std::isdigit(static_cast<unsigned char>(start[1])));
    // atoi reads only the leading digits, so "12abc" gives 12.
    p->value[i] = number ? std::atoi(start) : Field(now, i);
    // The day is checked against 31 here and against its month below; the year allows 1 to 9999
    // whatever now is.
    int high = i == 0 ? 9999 : i == 2 ? 31 : Highest(i, now, now);
    if (p->value[i] < (i == 0 ? 1 : Lowest(i)) || p->value[i] > high) return false;
  }
  // A day the fixed month never has (30 February) can never match.
  if (p->fixed[1] && p->fixed[2] && p->value[2] > DaysInMonth(p->value[1], 2000)) return false;
  return true;
}

// Fills fields i.. of `candidate` with the earliest values that match the
// pattern and, unless `later` already holds, make it later than `now`.
bool Search(int i, bool later, const Pattern& p, const Moment& now, Moment* candidate) {
  // While every earlier field equals now's, this field may not go below now's value; once an
  // earlier field is larger, it starts from its lowest.
  int low = later ? Lowest(i) : Field(now, i);
  int high = Highest(i, *candidate, now);
  if (p.fixed[i]) {
    // A fixed value outside the window fails only this branch. Example: with now in month 5 and
    // month fixed at 3, the current year fails and the next year, now later, takes month 3. A
    // fixed year is held only to be no earlier than now's year.
    if (p.value[i] < low || (i != 0 && p.value[i] > high)) return false;
    low = high = p.value[i];
  }
  for (int v = low; v <= high; ++v) {
    Field(*candidate, i) = v;
    bool isLater = later || v > Field(now, i);
    // At the seconds the candidate must be strictly later, so now itself never matches: with
    // everything free, 12:00:30 gives 12:00:31.
    if (i == kFields - 1) {
      if (isLater) return true;
      continue;
    }
    if (Search(i + 1, isLater, p, now, candidate)) return true;
  }
  return false;
}

}  // namespace

PatternResult NextTriggerMoment(const char* pattern, const Moment& now, Moment* next) {
  Pattern p;
  if (!pattern || !Parse(pattern, now, &p)) return PatternResult::Malformed;
  Moment candidate = now;
  if (!Search(0, false, p, now, &candidate)) return PatternResult::Exhausted;
  *next = candidate;
  return PatternResult::Next;
}

// A '*' anywhere in the text counts, even in tokens past the sixth.
bool IsOneTimePattern(const char* pattern) { return pattern && !std::strchr(pattern, '*'); }

std::string MomentText(const Moment& moment, const char* timeFormat) {
  DateValue date;
  date.year = static_cast<std::int16_t>(moment.year);
  date.month = static_cast<std::int16_t>(moment.month);
  date.day = static_cast<std::int16_t>(moment.day);
  TimeValue time;
  time.hour = static_cast<std::int16_t>(moment.hour);
  time.minute = static_cast<std::int16_t>(moment.minute);
  time.seconds = moment.second;
  // A null or empty format falls back to hours, minutes and seconds.
  const char* format = timeFormat && *timeFormat ? timeFormat : "%H:%M:%S";
  return date.Format("%Y/%m/%d") + ' ' + time.Format(format);
}

Moment MomentNow() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
  return Moment{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

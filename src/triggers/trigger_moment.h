// Schedule patterns of triggers: six blank-separated fields, year, month,
// day, hour, minute, second, each "*" (any value) or a number (a field that
// does not begin with a number is fixed at the current value of that field).
// The next moment of a pattern is the earliest moment after now whose fixed
// fields all match. Pure functions; the clock is passed in.
#pragma once

#include <string>

struct DateValue;
struct TimeValue;

struct Moment {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool operator==(const Moment&) const = default;
};

enum class PatternResult {
  Next,       // the next moment was found
  Malformed,  // fewer than six fields, a field over 19 characters or out of range
  Exhausted,  // well formed, but no matching moment lies after now
};

PatternResult NextTriggerMoment(const char* pattern, const Moment& now, Moment* next);

// True when the pattern holds no "*": it fires once.
bool IsOneTimePattern(const char* pattern);

// The moment text rows store and compare byte-wise: "%Y/%m/%d", a blank, and
// the time written with `timeFormat` ("%H:%M:%S" when empty).
std::string MomentText(const Moment& moment, const char* timeFormat);

// The current local moment.
Moment MomentNow();

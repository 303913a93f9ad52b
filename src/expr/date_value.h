// DateValue: a calendar date as three separate fields, so that partial dates
// can act as durations, and its day number (days counted from 1 January of
// year 0: 1 January 2000 is 730485). Plain value; no shared state.
//
// Reading takes the field order from a string of the letters d, m and y (when
// empty, from the ReadDateFormat preference); two-digit years are placed in a
// century by the CenturyBreak preference. Writing uses strftime with the
// given format, else the DateFormat preference, else "%m/%d/%Y".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct DateValue {
  std::int16_t day = 0;
  std::int16_t month = 0;  // 1..12 when normalised
  std::int16_t year = 0;   // the full year (2008)

  // Day, month and year all non-zero; other dates act as durations.
  bool IsComplete() const { return day != 0 && month != 0 && year != 0; }

  // Day number; month 0 counts as January, months beyond 0..12 are carried
  // into the year first.
  std::int64_t DayNumber() const;
  // Becomes the normalised date of day number `n`; a negative number, or one
  // past the last year a date can hold, leaves the date unchanged.
  void SetDayNumber(std::int64_t n);
  // Carries months into years, then surplus or missing days into months.
  void Normalize();

  // Today in the process's local time.
  static DateValue Today();

  // Reads a date written in `order` (null or empty: the preference). Returns
  // the bytes consumed, 0 when the text holds too few numbers (the date is
  // then unchanged). The fields are neither checked nor normalised.
  std::size_t Read(const char* text, const char* order = nullptr);
  // Writes the date with strftime into `buffer` (size bytes, always
  // terminated); returns the length written, 0 when it does not fit.
  std::size_t Write(char* buffer, std::size_t size, const char* format = nullptr) const;
  std::string Format(const char* format = nullptr) const;
};

// The date order ("dmy" etc.) named by a ReadDateFormat text: the letters d,
// m and y (Y counts as y) in the order written, at most three; a lower-case x
// anywhere gives "mdy", and so does a text without any of the letters.
std::string DateOrderFromFormat(const char* readDateFormat);

// Days in `month` (1..12) of `year`, February counting 29 in leap years.
int DaysInMonth(int month, int year);
bool IsLeapYear(int year);

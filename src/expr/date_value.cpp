/*
 * Converts dates to day counts and back, normalises out-of-range fields, and reads and writes
 * dates as text. DayNumberOf is the one day-count formula; SetDayNumber inverts it by searching
 * for the year, then the month, whose first day it places at or before n.
 */
#include "expr/date_value.h"

#include <cctype>
#include <cstring>
#include <ctime>

#include "base/settings.h"
#include "base/text_util.h"
#include "expr/date_text.h"

namespace {

// Days before each month in a common year; index 0 counts as January.
constexpr int kDaysBefore[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr int kDaysIn[13] = {31, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

std::int64_t DayNumberOf(std::int64_t day, std::int64_t month, std::int64_t year) {
  if (month > 12 || month < 0) {
    // Month 14 gives carry 1, so February of the next year; month -1 gives carry -1, so November
    // of the year before. Months 0 to 12 are left alone.
    std::int64_t carry = month >= 1 ? (month - 1) / 12 : -((12 - month) / 12);
    month -= 12 * carry;
    year += carry;
  }
  // leaps counts leap years from 0 through `year` itself, so January and February of a leap year
  // give one day back. For 1 January 2000: leaps 485, n = 730000+1+0+485 = 730486, less 1 is
  // 730485.
  std::int64_t leaps = year / 4 - year / 100 + year / 400;
  std::int64_t n = 365 * year + day + kDaysBefore[month] + leaps;
  if (IsLeapYear(static_cast<int>(year))) {
    if (year >= 0 && (month == 1 || month == 2) && leaps > 0) n -= 1;
    if (year < 0 && month > 2) n += 1;
  }
  return n;
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int month, int year) {
  if (month < 1 || month > 12) return 31;
  return month == 2 && IsLeapYear(year) ? 29 : kDaysIn[month];
}

std::int64_t DateValue::DayNumber() const { return DayNumberOf(day, month, year); }

void DateValue::SetDayNumber(std::int64_t n) {
  if (n < 0 || n > DayNumberOf(31, 12, INT16_MAX)) return;
  // Estimate the year from the mean Gregorian year, then correct it.
  std::int64_t y = n * 400 / 146097;
  while (y > -1 && DayNumberOf(1, 1, y) > n) --y;
  while (y < INT16_MAX && DayNumberOf(1, 1, y + 1) <= n) ++y;
  // For n = 730485 the year estimate is exactly 2000, the month search stops at 1 and the day is
  // 1.
  int m = 12;
  while (m > 1 && DayNumberOf(1, m, y) > n) --m;
  year = static_cast<std::int16_t>(y);
  month = static_cast<std::int16_t>(m);
  day = static_cast<std::int16_t>(n - DayNumberOf(1, m, y) + 1);
}

void DateValue::Normalize() {
  // Works in int so the steps do not wrap std::int16_t: 31 February 2023 becomes 3 March, and day
  // 0 of March 2024 becomes 29 February.
  int d = day, m = month, y = year;
  while (m > 12) m -= 12, ++y;
  while (m < 1) m += 12, --y;
  while (d > DaysInMonth(m, y)) {
    d -= DaysInMonth(m, y);
    if (++m > 12) m = 1, ++y;
  }
  while (d < 1) {
    if (--m < 1) m = 12, --y;
    d += DaysInMonth(m, y);
  }
  day = static_cast<std::int16_t>(d);
  month = static_cast<std::int16_t>(m);
  year = static_cast<std::int16_t>(y);
}

DateValue DateValue::Today() {
  std::tm tm = LocalTimeNow();
  DateValue d;
  d.day = static_cast<std::int16_t>(tm.tm_mday);
  d.month = static_cast<std::int16_t>(tm.tm_mon + 1);
  d.year = static_cast<std::int16_t>(tm.tm_year + 1900);
  return d;
}

std::string DateOrderFromFormat(const char* readDateFormat) {
  std::string order;
  // The %x form (the locale's date) has no order to take; otherwise "%d.%m.%Y" gives "dmy" and
  // "%Y-%m-%d" gives "ymd".
  if (readDateFormat && !std::strchr(readDateFormat, 'x')) {
    for (const char* p = readDateFormat; *p && order.size() < 3; ++p) {
      if (*p == 'd' || *p == 'm' || *p == 'y') order += *p;
      if (*p == 'Y') order += 'y';
    }
  }
  return order.empty() ? "mdy" : order;
}

std::size_t DateValue::Read(const char* text, const char* order) {
  if (!text) return 0;
  std::string fromPrefs;
  if (!order || !*order) {
    fromPrefs = DateOrderFromFormat(PrefTextValue(PrefText::ReadDateFormat));
    order = fromPrefs.c_str();
  }
  DateValue read;
  bool yearRead = false, yearInFull = false;
  const char* p = text;
  for (const char* letter = order; *letter; ++letter) {
    std::int16_t* field = *letter == 'd'   ? &read.day
                          : *letter == 'm' ? &read.month
                          : *letter == 'y' ? &read.year
                                           : nullptr;
    if (!field) continue;
    p = SkipBlanks(p);
    // Fields collect in `read`, so this early return leaves *this untouched.
    if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
    const char* start = p;
    int digits = ReadShortNumber(p, field);
    if (field == &read.year) {
      yearRead = true;
      // Three or more digits, or a lone "0", count as a full year; "08" or "5" get a century
      // below.
      yearInFull = digits > 2 || (digits == 1 && *start == '0');
    }
    // Blanks and then all non-digits up to the next number are consumed, trailing text after the
    // last field included, and count in the returned length.
    p = SkipBlanks(p);
    while (*p && !std::isdigit(static_cast<unsigned char>(*p))) ++p;
  }
  if (yearRead && !yearInFull && read.year <= 99) {
    // With a CenturyBreak of 50, "75" becomes 1975 and "50" becomes 2050.
    read.year += read.year > PrefNumberValue(PrefNumber::CenturyBreak) ? 1900 : 2000;
  }
  *this = read;
  return static_cast<std::size_t>(p - text);
}

std::size_t DateValue::Write(char* buffer, std::size_t size, const char* format) const {
  std::tm tm{};
  tm.tm_mday = day;
  tm.tm_mon = month - 1;
  tm.tm_year = year - 1900;
  // -1 leaves daylight saving for mktime to decide; month 0 gives tm_mon -1, which mktime turns
  // into December of the year before.
  tm.tm_isdst = -1;
  return FormatTm(&tm, buffer, size, format ? format : PrefTextValue(PrefText::DateFormat),
                  "%m/%d/%Y");
}

std::string DateValue::Format(const char* format) const {
  char buffer[256];
  return std::string(buffer, Write(buffer, sizeof buffer, format));
}

/*
 * Checks DateValue's day numbers, normalizing, reading and writing. Date() sets the three fields
 * without normalizing, and Show prints day/month/year without padding, so out-of-range fields stay
 * visible. Day numbers are checked against known values and against the standard calendar in both
 * directions. Reading and writing are checked with preferences set through ScopedPrefs.
 */
#include "expr/date_value.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "../support/scoped_prefs.h"

namespace {

DateValue Date(int d, int m, int y) {
  DateValue v;
  v.day = static_cast<std::int16_t>(d);
  v.month = static_cast<std::int16_t>(m);
  v.year = static_cast<std::int16_t>(y);
  return v;
}

std::string Show(const DateValue& v) {
  return std::to_string(v.day) + "/" + std::to_string(v.month) + "/" + std::to_string(v.year);
}

// Day number of a real date from the standard library's calendar: the
// proleptic Gregorian day count plus the fixed offset of 1 January 1970.
std::int64_t CalendarDayNumber(int d, int m, int y) {
  using namespace std::chrono;
  sys_days days{year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)}};
  // For 1 January 2000 the epoch count is 10957, and 10957 + 719528 = 730485, the value the
  // known-date table expects.
  return days.time_since_epoch().count() + 719528;
}

}  // namespace

TEST(DateValue, DayNumbersOfKnownDates) {
  struct Case {
    int d, m, y;
    std::int64_t n;
  };
  // Day 1 is 1 January of year 0 and day 0 the last day of year -1; 29 February 2000 is 730485 +
  // 59.
  const Case cases[] = {
      {1, 1, 2000, 730485},   {29, 2, 2000, 730544}, {1, 3, 2000, 730545},
      {25, 12, 2008, 733766}, {1, 1, 0, 1},          {31, 12, 1999, 730484},
      {28, 2, 1900, 694019},  {1, 3, 1900, 694020},  {31, 12, -1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Date(c.d, c.m, c.y).DayNumber(), c.n) << Show(Date(c.d, c.m, c.y));
  }
}

TEST(DateValue, DayNumbersFollowTheGregorianCalendarBothWays) {
  // The step is 97 years below 1590 and one year after, so years 1, 98, ... 1553 are sampled and
  // every year from 1650 to 2400 is checked.
  for (int y = 1; y <= 2400; y += (y < 1590 ? 97 : 1)) {
    for (int m = 1; m <= 12; ++m) {
      for (int d = 1; d <= DaysInMonth(m, y); ++d) {
        DateValue date = Date(d, m, y);
        std::int64_t n = date.DayNumber();
        ASSERT_EQ(n, CalendarDayNumber(d, m, y)) << Show(date);
        // Starting from 9/9/9 exposes any SetDayNumber call that writes nothing.
        DateValue back = Date(9, 9, 9);
        back.SetDayNumber(n);
        ASSERT_EQ(Show(back), Show(date)) << n;
      }
    }
  }
}

TEST(DateValue, FromDayNumberEdges) {
  DateValue v;
  v.SetDayNumber(730544);
  EXPECT_EQ(Show(v), "29/2/2000");
  v.SetDayNumber(0);
  EXPECT_EQ(Show(v), "31/12/-1");
  v.SetDayNumber(1);
  EXPECT_EQ(Show(v), "1/1/0");
  // Out-of-range numbers leave the value as it was, here 1/1/0; 32767 is the largest year a 16-bit
  // field holds.
  v.SetDayNumber(-5);
  EXPECT_EQ(Show(v), "1/1/0") << "a negative number changes nothing";
  v.SetDayNumber(INT64_MAX);
  EXPECT_EQ(Show(v), "1/1/0") << "beyond the largest year changes nothing";
  v.SetDayNumber(Date(31, 12, 32767).DayNumber());
  EXPECT_EQ(Show(v), "31/12/32767");
}

TEST(DateValue, PartialDatesHaveDayNumbers) {
  EXPECT_EQ(Date(0, 0, 0).DayNumber(), 0);
  EXPECT_EQ(Date(5, 0, 0).DayNumber(), 5);
  EXPECT_EQ(Date(1, 0, 2001).DayNumber(), Date(1, 1, 2001).DayNumber());
  // The leap-day correction names months 1 and 2 only.
  EXPECT_EQ(Date(1, 0, 2000).DayNumber(), Date(1, 1, 2000).DayNumber() + 1);
  // Months past 12 or below 1 carry into the year: month 13 of 2008 is January 2009, and month -1
  // is November 2007.
  EXPECT_EQ(Date(1, 13, 2008).DayNumber(), Date(1, 1, 2009).DayNumber());
  EXPECT_EQ(Date(1, -1, 2008).DayNumber(), Date(1, 11, 2007).DayNumber());
  // A month of 0 makes the date incomplete even though it still has a day number.
  EXPECT_FALSE(Date(5, 0, 2000).IsComplete());
  EXPECT_TRUE(Date(5, 1, 2000).IsComplete());
}

TEST(DateValue, Normalize) {
  struct Case {
    int d, m, y;
    const char* expected;
  };
  // Overflowing days and day 0 roll through the months: day 60 of January is 29 February in 2008
  // (31 + 29) but 1 March in 2009, and day 0 is the previous month's last day.
  const Case cases[] = {
      {32, 12, 2008, "1/1/2009"},  {0, 3, 2008, "29/2/2008"},    {1, 13, 2008, "1/1/2009"},
      {1, 0, 2008, "1/12/2007"},   {0, 1, 2009, "31/12/2008"},   {60, 1, 2008, "29/2/2008"},
      {60, 1, 2009, "1/3/2009"},   {-31, 3, 2008, "29/1/2008"},  {1, 25, 2008, "1/1/2010"},
      {1, -12, 2008, "1/12/2006"}, {366, 1, 2000, "31/12/2000"},
  };
  for (const Case& c : cases) {
    DateValue v = Date(c.d, c.m, c.y);
    v.Normalize();
    EXPECT_EQ(Show(v), c.expected) << Show(Date(c.d, c.m, c.y));
  }
}

TEST(DateValue, OrderFromReadDateFormat) {
  struct Case {
    const char* format;
    const char* order;
  };
  // Empty, null, %x and %A give "mdy", even after valid fields; upper-case %D and %M are skipped,
  // leaving "y", and a text without % yields its first three letters.
  const Case cases[] = {
      {"%d/%m/%Y", "dmy"}, {"%Y-%m-%d", "ymd"}, {"dmy", "dmy"}, {"%D/%M/%y", "y"},
      {"", "mdy"},         {nullptr, "mdy"},    {"%x", "mdy"},  {"%d%m%Y%x", "mdy"},
      {"ddmmyy", "ddm"},   {"%A", "mdy"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateOrderFromFormat(c.format), c.order) << (c.format ? c.format : "(null)");
  }
}

TEST(DateValue, Read) {
  ScopedPrefs prefs;
  prefs.Set("CenturyBreak", "25");
  struct Case {
    const char* text;
    const char* order;
    const char* expected;  // null: reading fails
    std::size_t consumed;
  };
  // With a break of 25, two-digit years up to 25 fall in the 2000s and later ones in the 1900s;
  // one- and three-digit years are taken as written.
  const Case cases[] = {
      {"12/25/08", "mdy", "25/12/2008", 8},
      {"12/25/30", "mdy", "25/12/1930", 8},
      {"12/25/25", "mdy", "25/12/2025", 8},
      {"12/25/26", "mdy", "25/12/1926", 8},
      {"12/25/2030", "mdy", "25/12/2030", 10},
      {"25.12.2008", "dmy", "25/12/2008", 10},
      {"2008-12-25", "ymd", "25/12/2008", 10},
      {"1/1/0", "mdy", "1/1/0", 5},
      {"1/1/00", "mdy", "1/1/2000", 6},
      {"1/1/099", "mdy", "1/1/99", 7},
      {"  3 of 6, 2011 and more", "dmy", "3/6/2011", 23},
      {"3 June 2011", "dmy", nullptr, 0},
      {"12/25/2008 10:30", "mdy", "25/12/2008", 11},
      {"2/30/2008", "mdy", "30/2/2008", 9},
      {"99999/1/2008", "mdy", "1/32767/2008", 12},
      {"12/25", "mdy", nullptr, 0},
      {"-1/2/3", "mdy", nullptr, 0},
      {"", "mdy", nullptr, 0},
      {"abc", "mdy", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DateValue v = Date(7, 7, 7);
    // On failure Read returns 0 and the 7/7/7 value is left untouched.
    std::size_t used = v.Read(c.text, c.order);
    EXPECT_EQ(used, c.consumed);
    EXPECT_EQ(Show(v), c.expected ? c.expected : "7/7/7");
  }
}

TEST(DateValue, ReadUsesThePreferences) {
  DateValue v;
  EXPECT_GT(v.Read("12/25/08"), 0u);
  EXPECT_EQ(Show(v), "25/12/2008") << "before preferences are loaded: mdy, break 25";
  ScopedPrefs prefs;
  prefs.Set("ReadDateFormat", "%d/%m/%Y");
  prefs.Set("CenturyBreak", "10");
  EXPECT_GT(v.Read("25/12/08"), 0u);
  EXPECT_EQ(Show(v), "25/12/2008");
  EXPECT_GT(v.Read("25/12/11"), 0u);
  EXPECT_EQ(Show(v), "25/12/1911");
  EXPECT_GT(v.Read("1/2/3", "ymd"), 0u) << "an explicit order wins";
  // Year 1 falls under the break of 10, so it becomes 2001.
  EXPECT_EQ(Show(v), "3/2/2001");
}

TEST(DateValue, Write) {
  ScopedPrefs prefs;
  struct Case {
    DateValue date;
    const char* format;
    const char* expected;
  };
  // A null or empty format writes a padded month/day/year, and 30 February is written as 1 March.
  const Case cases[] = {
      {Date(25, 12, 2008), nullptr, "12/25/2008"},
      {Date(25, 12, 2008), "", "12/25/2008"},
      {Date(25, 12, 2008), "%A %d %B %Y", "Thursday 25 December 2008"},
      {Date(30, 2, 2008), nullptr, "03/01/2008"},
      {Date(1, 1, 1850), "%Y-%m-%d", "1850-01-01"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.date.Format(c.format), c.expected) << c.expected;

  prefs.Set("DateFormat", "%d.%m.%Y");
  EXPECT_EQ(Date(25, 12, 2008).Format(), "25.12.2008");
  prefs.Set("DateFormat", "");
  // An empty DateFormat preference falls back to the same default.
  EXPECT_EQ(Date(25, 12, 2008).Format(), "12/25/2008");

  char small[5];
  // Five bytes cannot hold the ten-character date and its terminator, so Write returns 0.
  EXPECT_EQ(Date(25, 12, 2008).Write(small, sizeof small), 0u);
  EXPECT_STREQ(small, "") << "a result that does not fit is not cut mid-way";
}

TEST(DateValue, TodayIsAComplete) {
  DateValue today = DateValue::Today();
  EXPECT_TRUE(today.IsComplete());
  // Only a lower bound, since the test cannot know the clock's true date.
  EXPECT_GE(today.year, 2020);
}

/*
 * Checks the six-field trigger patterns (year, month, day, hour, minute, second, "*" for any) that
 * NextTriggerMoment turns into the next moment strictly after a given one. A pattern yields a next
 * moment, is malformed, or is exhausted when no moment after now can match. MomentText writes a
 * moment as year/month/day and time, with an optional format for the time part.
 */
#include "triggers/trigger_moment.h"

#include <gtest/gtest.h>

namespace {

// An empty format gives the default "YYYY/MM/DD hh:mm:ss" text the tables compare against.
std::string Text(const Moment& m) { return MomentText(m, ""); }

// The next moment is strictly after now: a star in every field at the year's last second gives the
// next second, day 31 skips months that lack it, day 29 of month 2 waits for a leap year, and
// fields may be split by any run of spaces or tabs.
TEST(TriggerMoment, NextMomentTable) {
  struct Case {
    const char* pattern;
    Moment now;
    const char* next;
  } cases[] = {
      {"* * * 3 0 0", {2009, 3, 7, 10, 15, 0}, "2009/03/08 03:00:00"},
      {"* * * 3 0 0", {2009, 3, 7, 2, 0, 0}, "2009/03/07 03:00:00"},
      {"* * * * 30 0", {2009, 3, 7, 14, 45, 10}, "2009/03/07 15:30:00"},
      {"* * * * 30 0", {2009, 3, 7, 23, 45, 10}, "2009/03/08 00:30:00"},
      {"* * 1 0 0 0", {2009, 3, 7, 18, 5, 0}, "2009/04/01 00:00:00"},
      {"* * * * * 0", {2009, 3, 7, 18, 5, 42}, "2009/03/07 18:06:00"},
      {"* * * * * *", {2009, 12, 31, 23, 59, 59}, "2010/01/01 00:00:00"},
      {"* 6 * * * *", {2009, 3, 7, 18, 5, 0}, "2009/06/01 00:00:00"},
      {"* 6 * * * *", {2009, 6, 7, 18, 5, 0}, "2009/06/07 18:05:01"},
      {"2030 1 1 0 0 0", {2026, 5, 1, 0, 0, 0}, "2030/01/01 00:00:00"},
      {"* 2 29 12 0 0", {2025, 3, 1, 0, 0, 0}, "2028/02/29 12:00:00"},
      {"* * 31 0 0 0", {2009, 4, 2, 0, 0, 0}, "2009/05/31 00:00:00"},
      {"x * * 0 0 0", {2009, 12, 30, 1, 0, 0}, "2009/12/31 00:00:00"},  // fixed at this year
      {"  *\t*  * 0 0 0 ", {2009, 3, 7, 1, 0, 0}, "2009/03/08 00:00:00"},
  };
  for (const Case& c : cases) {
    Moment next;
    ASSERT_EQ(NextTriggerMoment(c.pattern, c.now, &next), PatternResult::Next) << c.pattern;
    EXPECT_EQ(Text(next), c.next) << c.pattern << " from " << Text(c.now);
  }
}

// Five fields, out-of-range values, day 30 of month 2, a number too long to hold and year 0 are
// malformed; a fixed year already past, or a fixed moment equal to now, is exhausted because now
// itself never counts.
TEST(TriggerMoment, MalformedAndExhaustedPatterns) {
  Moment now{2026, 3, 7, 18, 5, 0}, next;
  for (const char* bad : {"* * * * *", "", "* 13 * * * *", "* 0 * * * *", "* * 32 * * *",
                          "* * * 24 * *", "* * * * 60 *", "* * * * * -1", "* 2 30 * * *",
                          "* * * * * 12345678901234567890", "0 * * * * *"}) {
    EXPECT_EQ(NextTriggerMoment(bad, now, &next), PatternResult::Malformed) << bad;
  }
  EXPECT_EQ(NextTriggerMoment(nullptr, now, &next), PatternResult::Malformed);
  EXPECT_EQ(NextTriggerMoment("2020 * * * * *", now, &next), PatternResult::Exhausted);
  EXPECT_EQ(NextTriggerMoment("2026 3 7 18 5 0", now, &next), PatternResult::Exhausted);
  EXPECT_TRUE(IsOneTimePattern("2030 1 1 0 0 0"));
  EXPECT_FALSE(IsOneTimePattern("* 1 1 0 0 0"));
}

// The format replaces only the time part; the date stays in its default form.
TEST(TriggerMoment, MomentTextWithTimeFormat) {
  Moment m{2009, 3, 7, 18, 5, 0};
  EXPECT_EQ(MomentText(m, ""), "2009/03/07 18:05:00");
  EXPECT_EQ(MomentText(m, "%I:%M %p"), "2009/03/07 06:05 PM");
}

}  // namespace

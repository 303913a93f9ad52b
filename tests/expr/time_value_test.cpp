/*
 * Exercises TimeValue's parsing, conversion from a second count, normalisation, formatting and
 * clock reading, each test building a value and comparing its rendering by Show.
 */
#include "expr/time_value.h"

#include <gtest/gtest.h>

#include <string>

#include "../support/scoped_prefs.h"

namespace {

// Prints hour, two-digit minute and seconds in %g form, so whole seconds print without a fraction,
// as in "13:30:0".
std::string Show(const TimeValue& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%d:%02d:%g", t.hour, t.minute, t.seconds);
  return text;
}

}  // namespace

TEST(TimeValue, Read) {
  struct Case {
    const char* text;
    const char* expected;
    std::size_t consumed;
  };
  const Case cases[] = {
      {"1:30 PM", "13:30:0", 7},       {"12:15 AM", "0:15:0", 8},
      {"12:15 pm", "12:15:0", 8},      {"10:20:30.5", "10:20:30.5", 10},
      {"10:20:30 pm", "22:20:30", 11}, {"45", "0:00:45", 2},
      {"  8.15", "8:15:0", 6},         {"25:70:99", "25:70:99", 8},
      {"1:2:3:4", "1:02:3", 6},        {"", "0:00:0", 0},
      {"noon", "0:00:0", 0},
  };
  for (const Case& c : cases) {
    TimeValue t;
    // The hour is preset to 5 so that the empty and "noon" cases show Read clearing every field
    // even when it consumes nothing.
    t.hour = 5;
    std::size_t used = t.Read(c.text);
    EXPECT_EQ(Show(t), c.expected) << c.text;
    EXPECT_EQ(used, c.consumed) << c.text;
  }
}

TEST(TimeValue, FromSecondsWrapsWithinOneDay) {
  struct Case {
    double seconds;
    const char* expected;
  };
  // 1e12 wraps to 1:46:40 because 11574074 whole days of 86400 seconds leave 6400 seconds; -1
  // wraps to 86399, which is 23:59:59.
  const Case cases[] = {
      {90061, "1:01:1"},       {-1, "23:59:59"},  {0, "0:00:0"},
      {86399.5, "23:59:59.5"}, {1e12, "1:46:40"}, {-86400 * 3.0, "0:00:0"},
  };
  for (const Case& c : cases) {
    TimeValue t;
    t.SetTotalSeconds(c.seconds);
    EXPECT_EQ(Show(t), c.expected) << c.seconds;
  }
}

TEST(TimeValue, Normalize) {
  TimeValue t;
  t.hour = 25;
  t.minute = 70;
  // 125.25 seconds carry 2 minutes and leave 5.25; 72 minutes carry 1 hour and leave 12; 26 hours
  // wrap to 2.
  t.seconds = 125.25;
  t.Normalize();
  EXPECT_EQ(Show(t), "2:12:5.25");
  t.hour = 0;
  t.minute = -1;
  t.seconds = -0.5;
  t.Normalize();
  EXPECT_EQ(Show(t), "23:58:59.5");
  EXPECT_DOUBLE_EQ(t.TotalSeconds(), 23 * 3600 + 58 * 60 + 59.5);
}

TEST(TimeValue, Write) {
  ScopedPrefs prefs;
  TimeValue t;
  t.hour = 13;
  t.minute = 5;
  t.seconds = 9.9;
  // Seconds of 9.9 print as 09, so formatting drops the fraction rather than rounding it.
  EXPECT_EQ(t.Format(), "13:05:09");
  EXPECT_EQ(t.Format(""), "13:05:09");
  EXPECT_EQ(t.Format("%I:%M %p"), "01:05 PM");
  prefs.Set("TimeFormat", "%H.%M");
  EXPECT_EQ(t.Format(), "13.05");
  prefs.Set("TimeFormat", "");
  EXPECT_EQ(t.Format(), "13:05:09");
}

TEST(TimeValue, NowIsNormal) {
  TimeValue now = TimeValue::Now();
  EXPECT_GE(now.hour, 0);
  EXPECT_LT(now.hour, 24);
  EXPECT_LT(now.seconds, 61);
}

/*
 * Checks FormatValue, which formats one value text with a printf-like pattern, and the [format]
 * tag that applies it inside a test page. Cases cover number and text patterns, the THOUSANDS
 * keyword, the date and time keywords, and the length cap on results. Preferences come from
 * ScopedPrefs so that date formats can be changed.
 */
#include "expr/format_value.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "../support/scoped_prefs.h"
#include "../support/test_page.h"

TEST(FormatValue, NumberAndFieldPatterns) {
  ScopedPrefs prefs;
  struct Case {
    const char* pattern;
    const char* value;
    const char* expected;
  };
  // A bare %f drops trailing zeros, "," in the pattern makes the decimal mark a comma, and a value
  // that is not a number reads as 0. THOUSANDS takes a blank, then the decimal mark, and puts the
  // other mark between groups, ignoring width and sign flags; %s works only with a positive width,
  // padding on the right or cutting; any other conversion, or more than one, gives empty text.
  const Case cases[] = {
      {"%.2f", "3.14159", "3.14"},
      {"%f", "2.50", "2.5"},
      {"%f", "2.000", "2"},
      {"%f", "100", "100"},
      {"%.f", "30", "30"},
      {"%,2f", "3.14159", "3,14"},
      {"%.2f", "3,14159", "3.14"},
      {"%.2f", "not a number", "0.00"},
      {"%THOUSANDS .2f", "1234567.891", "1,234,567.89"},
      {"%THOUSANDS ,2f", "1234567.891", "1.234.567,89"},
      {"%THOUSANDS .2f", "-1234.5", "-1,234.50"},
      {"%THOUSANDS .2f", "123", "123.00"},
      {"%THOUSANDS.2f", "1234.5", "1,234.500000"},
      {"%THOUSANDS 10d", "1234", "1,234"},
      {"%THOUSANDS +d", "1234567", "1,234,567"},
      {"%thousands d", "-1000000", "-1,000,000"},
      {"%THOUSANDS", "1234", ""},
      {"%d", "123", "123"},
      {"%5d", "123", "  123"},
      {"%-5d", "123", "123  "},
      {"%05d", "-42", "-0042"},
      {"%#+d", "42", "+42"},
      {"%#.0f", "3", "3."},
      {"%.0d", "0", ""},
      {"%d", "12abc", "12"},
      {"%d", "abc", "0"},
      {"%d", "9223372036854775807", "9223372036854775807"},
      {"%8s", "abc", "abc     "},
      {"%2s", "abcdef", "ab"},
      {"%0s", "abc", ""},
      {"%-3s", "abc", ""},
      {"%s", "abc", ""},
      {"%x", "255", ""},
      {"", "1", ""},
      {"%", "1", ""},
      {"%n%d", "1", ""},
      {"%s%d", "1", ""},
      {"%*d", "1", ""},
      {"%lld", "1", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatValue(c.pattern, c.value), c.expected) << c.pattern << " on " << c.value;
  }
}

TEST(FormatValue, ResultsAreCutToTheirBuffer) {
  // Results stop at 255 characters, and padded text at 254.
  EXPECT_EQ(FormatValue("%999999999d", "1"), std::string(255, ' '));
  EXPECT_EQ(FormatValue("%-400d", "7"), "7" + std::string(254, ' '));
  EXPECT_EQ(FormatValue("%.1000f", "1.5").substr(0, 5), "1.500");
  EXPECT_EQ(FormatValue("%.1000f", "1.5").size(), 255u);
  EXPECT_EQ(FormatValue("%300s", "abc").size(), 254u);
  EXPECT_EQ(FormatValue("%THOUSANDS .250f", "12345678").size(), 255u) << "separators too";
}

TEST(FormatValue, DateAndTimeKeywords) {
  ScopedPrefs prefs;
  std::time_t zero = 0;
  std::tm local{};
  // Second 0 falls in 1969 or 1970 depending on the local time zone, so the expected year is taken
  // from localtime.
  localtime_r(&zero, &local);
  std::string epochYear = std::to_string(local.tm_year + 1900);
  struct Case {
    const char* pattern;
    const char* value;
    std::string expected;
  };
  // SECONDS_TO_TIME wraps into one day: 90061 is one day plus 3661 seconds, giving 01:01:01, and
  // -60 shows as 23.59; a pattern with too long a tail gives empty text.
  const Case cases[] = {
      {"%DAYS_TO_DATE", "730485", "01/01/2000"},
      {"%days_to_date %Y-%m-%d", "733766", "2008-12-25"},
      {"%SECONDS_TO_TIME", "90061", "01:01:01"},
      {"%SECONDS_TO_TIME %H.%M", "-60", "23.59"},
      {"%SECONDS_TO_DATE %Y", "0", epochYear},
      {"%DATE %Y", "0", epochYear},
      {"%DATE", "0", "01/01/" + epochYear},
      {"%SECONDS_TO_TIME %Y %B %A and a long tail of text over the limit", "1", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatValue(c.pattern, c.value), c.expected) << c.pattern;
  }
  prefs.Set("DateFormat", "");
  EXPECT_EQ(FormatValue("%DATE", "0"), "") << "an empty date format writes nothing";
  // DAYS_TO_DATE keeps its own default even when DateFormat is empty.
  EXPECT_EQ(FormatValue("%DAYS_TO_DATE", "730485"), "01/01/2000");
}

TEST(FormatTag, PatternFromParameterOrWholeText) {
  ScopedPrefs prefs;
  TestPage page;
  struct Case {
    const char* text;
    const char* expected;
  };
  // The pattern is the tag's first parameter or its format= value, with % put in front; a missing
  // or unusable pattern writes nothing for the tag, while text after the tag still appears.
  const Case cases[] = {
      {"[format .2f]3.14159[/format]", "3.14"},
      {"[format format=5d]123[/format]", "  123"},
      {"[format THOUSANDS .2f]1234567.891[/format]", "1,234,567.89"},
      {"[format DAYS_TO_DATE]730485[/format]", "01/01/2000"},
      {"<[format 8s]abc[/format]>", "<abc     >"},
      {"[format]123[/format]", ""},
      {"[format x]123[/format]after", "after"},
  };
  for (const Case& c : cases) EXPECT_EQ(page.Run(c.text), c.expected) << c.text;
}

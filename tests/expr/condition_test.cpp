/*
 * Checks ConditionHolds on a table of condition texts, each with its expected truth and the reason
 * printed when it fails.
 */
#include "expr/condition.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* text;
  bool holds;
  const char* why;
};

TEST(Condition, OperatorSplitAndComparison) {
  // The text is cut at the first occurrence of the highest-ranked operator present, "!" above all
  // and "<" above ">", so any later operator belongs to the right side as plain text. Both sides
  // compare as numbers only when both read as numbers, otherwise as text ignoring case; "\" asks
  // whether the left is a multiple of the right.
  const Case cases[] = {
      {"5=5.0", true, "both sides are numbers"},
      {"abc=ABC", true, "text, ignoring case"},
      {"5 = 5", false, "blanks make both sides text, and they differ"},
      {" 5=5", true, "a leading blank still reads as a number"},
      {"5=5 ", false, "a trailing blank does not"},
      {"5!=5", true, "\"!\" wins; the right side is \"=5\""},
      {"5!5", false, "numbers that are equal"},
      {"a!b", true, "texts that differ"},
      {"a<=b", false, "\"<\" with the right side \"=b\", which \"a\" sorts after"},
      {"1<2", true, "numbers"},
      {"10<9", false, "numbers, not text order"},
      {"10<9a", true, "text order"},
      {"b>A", true, "text order ignoring case"},
      {"2>10", false, "numbers"},
      {"x", false, "no operator: \"x\" against the empty text"},
      {"", true, "the empty text equals the empty text"},
      {"=", true, "two empty sides"},
      {"10\\3", false, "not a multiple"},
      {"9\\3", true, "a multiple"},
      {"9\\0", false, "a zero divisor"},
      {"a\\b", false, "text sides"},
      {"-9\\-1", true, "a divisor of -1"},
      {"9.5\\3", true, "read again as integers"},
      {"Hello^ELL", true, "contains, ignoring case"},
      {"12345^34", true, "contains, for numbers too"},
      {"Hello^x", false, "does not contain"},
      {"Hello~he", true, "begins with, ignoring case"},
      {"Hello~lo", false, "does not begin with"},
      {"a<b>c", true, "\"<\" outranks \">\" whatever the positions: \"a\" before \"b>c\""},
      {"a>b!c", true, "\"!\" outranks everything: \"a>b\" differs from \"c\""},
      {"a=b=c", false, "split at the first \"=\": \"a\" against \"b=c\""},
      {"nan=nan", false, "not-a-number equals nothing"},
  };
  for (const Case& c : cases) EXPECT_EQ(ConditionHolds(c.text), c.holds) << c.text << ": " << c.why;
}

}  // namespace

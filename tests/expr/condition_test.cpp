#include "expr/condition.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* text;
  bool holds;
};

TEST(Condition, OperatorSplitAndComparison) {
  const Case cases[] = {
      {"5=5.0", true},    // both numbers
      {"abc=ABC", true},  // text ignoring case
      {"5 = 5", false},   // blanks make both sides text, and they differ
      {" 5=5", true},     // a leading blank still reads as a number
      {"5=5 ", false},    // a trailing one does not
      {"5!=5", true},     // '!' wins; the right side is "=5"
      {"5!5", false},      {"a!b", true},      {"a<=b", false},  // '<' with the right side "=b":
                                                                 // "a" sorts after "=b"
      {"1<2", true},       {"10<9", false},                      // numbers, not text order
      {"10<9a", true},                                           // text order
      {"b>A", true},       {"2>10", false},    {"x", false},  // no operator: "x" against the empty
                                                              // text
      {"", true},          {"=", true},        {"10\\3", false},   {"9\\3", true}, {"9\\0", false},
      {"a\\b", false},     {"-9\\-1", true},   {"9.5\\3", true},    // read again as integers
      {"Hello^ELL", true},                                          // contains, ignoring case
      {"12345^34", true},  {"Hello^x", false}, {"Hello~he", true},  // begins with
      {"Hello~lo", false}, {"a<b>c", true},  // '<' outranks '>' whatever the positions: "a" < "b>c"
      {"a>b!c", true},                       // '!' outranks everything: "a>b" differs from "c"
      {"a=b=c", false},                      // split at the first '=': "a" against "b=c"
      {"nan=nan", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ConditionHolds(c.text), c.holds) << c.text;
}

}  // namespace

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "base/text_util.h"

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

TEST(TextCompare, OrdersIgnoringCaseUnlessExact) {
  struct Case {
    const char* a;
    const char* b;
    int folded;  // sign ignoring case
    int exact;   // sign comparing bytes
  };
  const Case cases[] = {
      {"/pages/Index.html", "/PAGES/index.HTML", 0, 1},
      {"same", "same", 0, 0},
      {"abc", "abd", -1, -1},
      {"ABC", "abd", -1, -1},
      {"abc", "ab", 1, 1},
      {"", "a", -1, -1},
      // '_' sorts after letters folded to upper case but before lower-case ones.
      {"a_", "aa", 1, -1},
      {"A_", "Aa", 1, -1},
      {"\xe9", "\xc9", 1, 1},  // only ASCII letters fold; bytes compare unsigned
      {nullptr, "", 0, 0},
      {nullptr, "x", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a ? c.a : "(null)") + " / " + c.b);
    EXPECT_EQ(Sign(TextCompare(c.a, c.b)), c.folded);
    EXPECT_EQ(Sign(TextCompare(c.b, c.a)), -c.folded);
    EXPECT_EQ(Sign(TextCompare(c.a, c.b, true)), c.exact);
  }
}

TEST(TextCompare, BoundedCompareStopsAtTheCount) {
  EXPECT_EQ(TextCompareN("abcX", "ABCy", 3), 0);
  EXPECT_LT(TextCompareN("abcX", "ABCy", 4), 0);
  EXPECT_EQ(TextCompareN("ab", "ab", 10), 0);
  EXPECT_NE(TextCompareN("abc", "abC", 3, true), 0);
  EXPECT_EQ(TextCompareN("x", "y", 0), 0);
}

}  // namespace

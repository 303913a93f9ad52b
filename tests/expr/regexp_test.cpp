#include "expr/regexp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "expr/regexp_replace.h"

namespace {

std::string Replace(const char* pattern, const std::string& text, const char* replace,
                    bool ignoreCase = false) {
  RegExp expression(pattern);
  std::string out;
  ReplaceMatches(expression, text.c_str(), text.size(), replace, ignoreCase, out);
  return out;
}

std::string CompileFailure(const char* pattern) {
  try {
    RegExp expression(pattern);
  } catch (const RegExpFailure& failure) {
    EXPECT_EQ(failure.kind(), RegExpFailure::kPattern) << pattern;
    return failure.what();
  }
  return "";
}

struct ReplaceCase {
  const char* pattern;
  const char* text;
  const char* replace;
  bool ignoreCase;
  const char* expected;
};

TEST(RegExp, ReplacesMatchesAsGrepDoes) {
  const ReplaceCase cases[] = {
      {"x*", "abc", "-", false, "-abc"},            // empty match at the start stops the loop
      {"^a", "aaa", "X", false, "XXX"},             // every resumed search is a new line start
      {"(b)(c)", "abcd", "\\2\\1", false, "acbd"},  // groups in the replacement
      {"\\>", "ab cd", "|", false, "ab|| cd"},      // an empty match found again, then the stop
      {"(ab)*x", "ababx", "[\\1]", false, "[ab]"},  // a repeated group reports its last round
      {"(a)|b", "b", "[\\1]", false, "[]"},         // a group that took no part writes nothing
      {"hello", "say HELLO", "hi", true, "say hi"},
      {"a", "A a", "x", true, "x x"},
      {"[a-z]+", "ABC", "x", true, "ABC"},  // sets compare exactly
      {"a*", "AAb", "x", true, "xAAb"},     // so does the operand of a star
      {"$", "a\nb", "X", false, "a\nbX"},   // only the very end of the text
      {".", "\n", "X", false, "X"},         // "." matches a newline
      {"\\<b", "ab", "X", false, "ab"},
      {"b\\>", "ab", "X", false, "aX"},  // the end of the text ends a word
      {"a|b", "abc", "X", false, "XXc"},
      {"a\nb", "abc", "X", false, "XXc"},  // a newline separates alternatives
      {"ab*", "abbbc", "X", false, "Xc"},  // the star takes the b alone
      {"ab+c", "ac abbc", "X", false, "ac X"},
      {"ab?c", "ac abc abbc", "X", false, "X X abbc"},
      {"a\\.b", "a.b axb", "X", false, "X axb"},
      {"a\\nb", "anb", "X", false, "X"},  // an escaped n is the letter
      {"[]-]", "a]-", "X", false, "aXX"},
      {"[^a-c]", "abcd", "X", false, "abcX"},
      {"[a\\]", "\\a", "X", false, "XX"},  // no escapes in sets
      {"(a|ab)(c|bcd)(d*)", "abcd", "<\\1,\\2,\\3>", false, "<a,bcd,>"},
      {"x", "abc", "X", false, "abc"},
      {"b", "abc", "\\9\\x\\", false, "a\\x\\c"},
      {"(a)(b)(c)(d)(e)(f)(g)(h)(i)", "abcdefghi", "\\9\\1", false, "ia"},
      {".*b", "aaab-c", "X", false, "X-c"},
      {"a*b", "xaab", "X", false, "xX"},        // the required literal b is present
      {"a*z", "xaab", "X", false, "xaab"},      // and absent
      {"a*b", "xbaab b", "Y", false, "xYY Y"},  // resumed searches reuse where b next occurs
      {"x*B", "abAb", "-", true, "a-A-"},       // the required literal ignoring case
  };
  for (const ReplaceCase& c : cases) {
    EXPECT_EQ(Replace(c.pattern, c.text, c.replace, c.ignoreCase), c.expected)
        << "pattern " << c.pattern << " on " << c.text;
  }
}

TEST(RegExp, SearchesStopAtTheFirstNulButTheCopyCoversTheText) {
  std::string text("a\0a", 3);
  EXPECT_EQ(Replace("a", text, "X"), std::string("X\0a", 3));
  EXPECT_EQ(Replace("q", "", "X"), "");
}

TEST(RegExp, ReportsMalformedPatternsByText) {
  const struct {
    const char* pattern;
    const char* text;
  } cases[] = {
      {"(((((((((a)))))))))", ""},
      {"((((((((((a))))))))))", "CHSRegExp: reg: too many ()"},
      {"(a", "CHSRegExp: reg: unmatched ()"},
      {"a)", "CHSRegExp: reg: unmatched ()"},
      {"a**", "CHSRegExp: regpiece: nested *?+"},
      {"a+?", "CHSRegExp: regpiece: nested *?+"},
      {"*a", "CHSRegExp: regatom: ?+* follows nothing"},
      {"a|+", "CHSRegExp: regatom: ?+* follows nothing"},
      {"[z-a]", "CHSRegExp: regatom: invalid [] range"},
      {"[a-a]", ""},
      {"[ab", "CHSRegExp: regatom: unmatched []"},
      {"ab\\", "CHSRegExp: regatom: \\ at the end of expression"},
      {"(a*)*", "CHSRegExp: regpiece: *+ operand could be empty"},
      {"(a|)+", "CHSRegExp: regpiece: *+ operand could be empty"},
      {"^*", "CHSRegExp: regpiece: *+ operand could be empty"},
      {"(a*)?", ""},
      {"\\<?", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CompileFailure(c.pattern), c.text) << c.pattern;
  EXPECT_EQ(CompileFailure(nullptr), "CHSRegExp: NULL argument");
}

TEST(RegExp, ProgramSizeLimit) {
  // A literal of k characters costs 3 + k + 1 bytes; with the marker, a branch
  // and the end node, 32766 bytes hold a literal of 32755 characters.
  EXPECT_EQ(CompileFailure(std::string(32755, 'a').c_str()), "");
  EXPECT_EQ(CompileFailure(std::string(32756, 'a').c_str()), "CHSRegExp: regexp too large");
}

TEST(RegExp, HostilePatternsEndAtTheWorkLimit) {
  const struct {
    const char* pattern;
    std::string text;
  } cases[] = {
      {"(a|aa)*c", std::string(40, 'a') + "bc"},  // exponential backtracking
      {"(ab)*c",
       [] {
         std::string text;
         for (int i = 0; i < 2'000'000; ++i) text += "ab";
         return text + "xc";
       }()},  // more backtracking room than allowed
      {"(a|a)*yz", std::string(30, 'a') + "b yz"},
  };
  for (const auto& c : cases) {
    auto begin = std::chrono::steady_clock::now();
    RegExp expression(c.pattern);
    expression.SetWorkLimit(20'000'000);
    try {
      expression.Find(c.text.c_str(), false);
      ADD_FAILURE() << c.pattern << " ended within the limit";
    } catch (const RegExpFailure& failure) {
      EXPECT_EQ(failure.kind(), RegExpFailure::kLimit) << c.pattern;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(20)) << c.pattern;
  }
}

TEST(RegExp, DeepRepetitionNeedsNoCallStack) {
  std::string text;
  for (int i = 0; i < 200'000; ++i) text += "ab";
  RegExp expression("(ab)*$");
  ASSERT_TRUE(expression.Find(text.c_str(), false));
  EXPECT_EQ(expression.GroupEnd(0), text.c_str() + text.size());
  EXPECT_EQ(std::string(expression.GroupStart(1), expression.GroupEnd(1)), "ab");
}

TEST(RegExp, FailedBudgetKeepsTheTextAfterTheSearchPosition) {
  RegExp expression("(a|aa)*c");
  expression.SetWorkLimit(1000);
  std::string text = "xx" + std::string(40, 'a') + "bc";
  std::string out;
  EXPECT_THROW(ReplaceMatches(expression, text.c_str(), text.size(), "", false, out),
               RegExpFailure);
  EXPECT_EQ(out, text);
}

}  // namespace

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/text_scan.h"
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


// The block scan reads whole aligned blocks: at every alignment and length it
// must find the first byte of either case (or the end), and ignore bytes
// before the text and after its terminator.
TEST(TextScan, FindsFirstByteOrEndAtEveryAlignment) {
  auto find = [](const char* text, char c, bool exact) { return FindTokenStartOrEnd(text, &c, 1, exact); };
  alignas(16) char buffer[96];
  for (int offset = 0; offset < 16; ++offset) {
    for (int length = 0; length < 40; ++length) {
      for (int at = -1; at < length; ++at) {
        std::memset(buffer, 'q', sizeof buffer);  // before and after the text
        char* text = buffer + offset;
        std::memset(text, 'x', length);
        text[length] = 0;
        if (at >= 0) text[at] = 'Q';
        const char* expected = text + (at >= 0 ? at : length);
        EXPECT_EQ(find(text, 'q', false), expected) << offset << " " << length << " " << at;
        EXPECT_EQ(find(text, 'Q', true), expected);
        EXPECT_EQ(find(text, 'q', true), text + length);
      }
    }
  }
  // Only a-z fold; other bytes, high ones included, match themselves alone.
  EXPECT_EQ(*find("\xC9t\xE9", '\xE9', false), '\xE9');
  EXPECT_EQ(*find("[{@`", '`', false), '`');
  EXPECT_EQ(*find("[{@`", '@', false), '@');
  EXPECT_EQ(*find("abc", '\0', false), '\0');
}

// The token scan may name a place whose later bytes fail (at a block's end),
// but must never skip one where the whole token matches: following it place
// by place finds exactly the matches a byte loop finds, at every alignment.
TEST(TextScan, TokenPlacesMissNoMatch) {
  std::mt19937 random(11);
  const char alphabet[] = {'r', 'R', 'e', 'E', 'd', 'D', '@', '`', '\xC9', '\xE9', ' '};
  const std::string tokens[] = {"red", "RE", "r", "e\xE9", "@r", std::string("re\0d", 4), "reder"};
  alignas(16) char buffer[96];
  for (int round = 0; round < 400; ++round) {
    std::string text(random() % 48, 'x');
    for (char& c : text) c = alphabet[random() % sizeof alphabet];
    for (int offset = 0; offset < 16; ++offset) {
      std::memset(buffer, 'r', sizeof buffer);
      char* at = buffer + offset;
      std::memcpy(at, text.c_str(), text.size() + 1);
      for (const std::string& token : tokens) {
        for (bool exact : {false, true}) {
          std::vector<std::size_t> expected, found;
          for (std::size_t p = 0; p < text.size(); ++p) {
            if (TextCompareN(at + p, token.data(), token.size(), exact) == 0) expected.push_back(p);
          }
          for (const char* p = FindTokenStartOrEnd(at, token.data(), token.size(), exact); *p;
               p = FindTokenStartOrEnd(p + 1, token.data(), token.size(), exact)) {
            if (TextCompareN(p, token.data(), token.size(), exact) == 0) found.push_back(p - at);
          }
          EXPECT_EQ(found, expected) << "\"" << text << "\" offset " << offset << " token \"" << token << "\"";
        }
      }
    }
  }
}

}  // namespace

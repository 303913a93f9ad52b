#include "base/base64.h"

#include <gtest/gtest.h>

#include <string>

TEST(Base64Decode, DecodesTheFirstRunOfAlphabetCharacters) {
  struct Case {
    const char* text;
    std::size_t limit;
    std::string expected;
  };
  const Case cases[] = {
      {"YWJj", 99, "abc"},
      {"YWJjZA==", 99, "abcd"},  // padding ends the run
      {"YWJjZGU=", 99, "abcde"},
      {"YWJjZA", 99, "abcd"},       // unpadded final group of two
      {" \t YWJj", 99, "abc"},      // leading blanks and tabs skipped
      {"YWJj\r\nZGVm", 99, "abc"},  // only the first line
      {"YW Jj", 99, "a"},           // a blank ends the run
      {"", 99, ""},
      {"====", 99, ""},
      {"YWJjZGVm", 4, "abcd"},  // limit
      {"AAEC", 99, std::string("\0\1\2", 3)},
  };
  for (const Case& c : cases) {
    char out[128];
    std::size_t n = Base64Decode(c.text, out, c.limit);
    EXPECT_EQ(std::string(out, n), c.expected) << c.text;
    EXPECT_EQ(out[n], '\0') << c.text;
  }
}

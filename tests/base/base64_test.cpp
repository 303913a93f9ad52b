/*
 * Tests the base64 helpers. Decoding stops at the first character outside the alphabet and
 * zero-terminates its output. Encoding matches known answers and can break lines, and every byte
 * string from length 0 to 299 survives an encode followed by a decode.
 */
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
    // The limit caps the decoded bytes: "YWJjZGVm" would give six, but limit 4 keeps "abcd".
    std::size_t n = Base64Decode(c.text, out, c.limit);
    EXPECT_EQ(std::string(out, n), c.expected) << c.text;
    // The decoder writes a zero after the last byte, so `out` needs room for one byte more than it
    // returns.
    EXPECT_EQ(out[n], '\0') << c.text;
  }
}

TEST(Base64Encode, KnownAnswersAndEmailLines) {
  EXPECT_EQ(Base64Encode("", false), "");
  EXPECT_EQ(Base64Encode("a", false), "YQ==");
  EXPECT_EQ(Base64Encode("ab", false), "YWI=");
  EXPECT_EQ(Base64Encode("abc", false), "YWJj");
  EXPECT_EQ(Base64Encode(std::string("\0\xff\xfe", 3), false), "AP/+");
  // 54 bytes fill one line exactly: no break after it.
  std::string line = Base64Encode(std::string(54, 'x'), true);
  EXPECT_EQ(line.size(), 72u);
  // 60 bytes encode to 80 characters, so one CRLF after the 72nd character brings the size to 82.
  std::string sixty = Base64Encode(std::string(60, 'x'), true);
  ASSERT_EQ(sixty.size(), 82u);
  EXPECT_EQ(sixty.substr(72, 2), "\r\n");
  EXPECT_EQ(Base64Encode(std::string(60, 'x'), false), sixty.substr(0, 72) + sixty.substr(74));
  // 109 bytes make 36 full groups plus one leftover byte, so 37 groups of four characters ending
  // in "=="; line breaks after characters 72 and 144 add four more.
  std::string padded = Base64Encode(std::string(109, 'y'), true);  // 148 characters
  EXPECT_EQ(padded.substr(padded.size() - 2), "==");
  EXPECT_EQ(padded.size(), 148u + 4u);
}

TEST(Base64Encode, RoundTripsEveryLength) {
  std::string bytes;
  for (int n = 0; n < 300; ++n) {
    EXPECT_EQ(Base64Decode(Base64Encode(bytes, false)), bytes) << n;
    // Multiplying by 37 spreads the bytes over the whole range, including zero and high bytes; the
    // push comes after the check, so the empty string is tested first.
    bytes.push_back(static_cast<char>(n * 37));
  }
}

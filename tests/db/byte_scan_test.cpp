/*
 * Checks the word-at-a-time line-end count and the split mask against byte-by-byte references on
 * 3000 random strings of up to 39 bytes, so line breaks fall at every offset within and across
 * 8-byte words.
 */
#include "db/byte_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

// Byte-at-a-time reference for the word-at-a-time scans.
static int64_t NaiveLineEnds(const std::string& s) {
  int64_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A lone \r is a line end and a \r\n pair counts once, at its \n: "a\r\nb\r" gives 2.
    if (s[i] == '\n' || (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n'))) ++count;
  }
  return count;
}

TEST(ByteScan, AgreesWithByteAtATimeAcrossWordBoundaries) {
  std::mt19937 random(7);
  const char alphabet[] = {'a', '\r', '\n', '\t', '\r'};
  for (int round = 0; round < 3000; ++round) {
    std::string s(random() % 40, 'a');
    for (char& c : s) c = alphabet[random() % sizeof alphabet];
    std::vector<char> padded(s.begin(), s.end());
    // Zero-fills past the text, giving the scans kScanPadding spare bytes beyond the terminator.
    padded.resize(s.size() + 1 + kScanPadding, '\0');
    EXPECT_EQ(CountLineEnds(padded.data(), padded.data() + s.size()), NaiveLineEnds(s)) << s;
    std::size_t split = s.find_first_of(std::string("\t\r\n", 3));
    if (split == std::string::npos) split = s.size();
    uint64_t mask = SplitMask(padded.data());
    // The lowest set bit's byte index is the first tab, \r or \n in the first word, and a zero
    // mask means none in 8 bytes: "ab\tc" gives 2.
    std::size_t firstInWord = mask ? static_cast<std::size_t>(__builtin_ctzll(mask) / 8) : 8;
    EXPECT_EQ(firstInWord, std::min<std::size_t>(split, 8)) << s;
  }
}

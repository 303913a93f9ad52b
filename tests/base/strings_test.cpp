/*
 * Tests OutputStream growth, NUL termination, binary content with embedded zeros, truncation and
 * null inputs. It also tests how String shares or separates bodies on copy and assignment,
 * OwnedText deep copies and self-assignment, and case-insensitive ordering and equality of
 * CaseInsensitiveString.
 */
#include "base/strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/output_stream.h"

TEST(OutputStream, ZeroCapacityGrowsByAtLeastEight) {
  OutputStream s(0);
  EXPECT_EQ(s.Capacity(), 0u);
  s.Put('x');
  // One written byte plus at least eight more gives a capacity of 9 or above.
  EXPECT_GE(s.Capacity(), 9u);
  EXPECT_STREQ(s.GetText(), "x");
}

TEST(OutputStream, WritingExactFreeSpaceKeepsTerminatorRoom) {
  OutputStream s(8);
  s.Write("12345678", 8);
  // Filling all 8 bytes must still grow the buffer so the terminating NUL fits.
  EXPECT_GT(s.Capacity(), 8u);
  EXPECT_STREQ(s.GetText(), "12345678");
}

TEST(OutputStream, BinaryDataKeepsLengthAndTruncate) {
  OutputStream s(4);
  s.Write("ab\0cd", 5);
  EXPECT_EQ(s.GetSize(), 5u);
  // GetSize counts the embedded NUL, while GetText stops at it.
  EXPECT_STREQ(s.GetText(), "ab");
  s.Write("efghijklmnop", 12);
  s.Truncate(3);
  EXPECT_EQ(s.GetSize(), 3u);
  // Shrinking does not erase bytes, so growing back to 6 shows "cde" again.
  s.Truncate(6);
  EXPECT_EQ(std::memcmp(s.Data(), "ab\0cde", 6), 0);
  s.Truncate(1000);
  EXPECT_EQ(s.GetSize(), 1000u);
  EXPECT_EQ(std::memcmp(s.Data(), "ab\0cde", 6), 0);
  s.Reset();
  EXPECT_STREQ(s.GetText(), "");
  s.Write(nullptr, 5);
  StreamWrite(nullptr, "ignored");
  EXPECT_EQ(s.GetSize(), 0u);
}

TEST(String, NullBodyAndSharing) {
  String a;
  EXPECT_EQ(a.c_str(), nullptr);
  String b("abc"), c("abc");
  // Equal texts get separate bodies, while a copy shares b's body until it is assigned.
  EXPECT_NE(b.c_str(), c.c_str());
  EXPECT_TRUE(b == c);
  String d = b;
  EXPECT_EQ(d.c_str(), b.c_str());
  d = "x";
  EXPECT_STREQ(d.c_str(), "x");
  EXPECT_STREQ(b.c_str(), "abc");
  a = b;
  EXPECT_STREQ(a.c_str(), "abc");
}

TEST(OwnedText, DeepCopies) {
  OwnedText a("hi"), empty(nullptr);
  OwnedText b(a);
  EXPECT_NE(a.Text(), b.Text());
  EXPECT_STREQ(b.Text(), "hi");
  EXPECT_EQ(empty.Text(), nullptr);
  // Self-assignment must keep the text.
  b = b;
  EXPECT_STREQ(b.Text(), "hi");
}

TEST(CaseInsensitiveString, Ordering) {
  std::vector<CaseInsensitiveString> v{"ABCD", "abc", "Math"};
  std::sort(v.begin(), v.end());
  // Case is ignored, so "abc" sorts before "ABCD" as a prefix and "Math" sorts last.
  EXPECT_EQ(v[0], "abc");
  EXPECT_EQ(v[1], "ABCD");
  EXPECT_TRUE(CaseInsensitiveString("Math") == CaseInsensitiveString("MATH"));
}

TEST(OutputStream, LargeOutputsGrowGeometrically) {
  OutputStream s(16);
  std::size_t growths = 0, cap = s.Capacity();
  for (int i = 0; i < 100000; ++i) {
    s.Write("0123456789", 10);
    if (s.Capacity() != cap) {
      ++growths;
      cap = s.Capacity();
    }
  }
  EXPECT_EQ(s.GetSize(), 1000000u);
  // 100000 writes of 10 bytes make 1,000,000 bytes from 16. Doubling needs about 16 growths, while
  // any fixed step small enough to matter would need far more than 40.
  EXPECT_LT(growths, 40u);
}

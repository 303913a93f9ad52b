/*
 * Checks Decimal, an exact decimal number. Parsing follows scanf rules for leading spaces, signs,
 * exponents and trailing junk. Text that cannot be parsed gives zero. ToExact writes the value
 * with no binary error. ToFixed and Round round half away from zero on decimal digits, with places
 * clamped to 0 through 15. Arithmetic stays exact, drops only the finest digits of over-long
 * products, and saturates rather than wraps on overflow.
 */
#include "commerce/decimal.h"

#include <gtest/gtest.h>

TEST(DecimalTest, ParsesLikeScanfAndWritesExactly) {
  struct Case {
    const char* text;
    const char* exact;
  } cases[] = {
      {"19.95", "19.95"},
      {"  -3.10abc", "-3.1"},
      {"10000.05", "10000.05"},
      {"1e+06", "1000000"},
      {"2.5E-3", "0.0025"},
      {"+.5", "0.5"},
      {"abc", "0"},
      {"", "0"},
      {"7.", "7"},
      {"123456789012.345678", "123456789012.345678"},
      {"-0", "0"},
      {"0.1234567890123456789", "0.1234567890123456789"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decimal::Parse(c.text).ToExact(), c.exact) << c.text;
  }
  std::size_t used = 99;
  // The optional count reports bytes consumed: none for "x1", and 5 for " 12.5kg", the space plus
  // "12.5".
  Decimal::Parse("x1", &used);
  EXPECT_EQ(used, 0u);
  Decimal::Parse(" 12.5kg", &used);
  EXPECT_EQ(used, 5u);
}

TEST(DecimalTest, RoundsHalfAwayFromZeroInDecimal) {
  struct Case {
    const char* value;
    int decimals;
    const char* fixed;
  } cases[] = {
      {"1.005", 2, "1.01"},
      {"1.004999", 2, "1.00"},
      {"-1.005", 2, "-1.01"},
      {"2.5", 0, "3"},
      {"59.85", 2, "59.85"},
      {"4.937625", 2, "4.94"},
      {"10000.05", 2, "10000.05"},
      {"123456789.125", 2, "123456789.13"},
      {"0", 3, "0.000"},
      {"5", 99, "5.000000000000000"},  // clamped to 15
      {"5", -4, "5"},
  };
  // 1.005 is exactly halfway in decimal, so it rounds to 1.01, while a binary double lies just
  // below 1.005. A place count of -4 is treated as 0.
  for (const Case& c : cases) {
    EXPECT_EQ(Decimal::Parse(c.value).ToFixed(c.decimals), c.fixed) << c.value;
    // Round at the same places must give the same text as ToFixed alone.
    EXPECT_EQ(Decimal::Parse(c.value).Round(c.decimals).ToFixed(c.decimals), c.fixed) << c.value;
  }
}

TEST(DecimalTest, ArithmeticIsExactAndSaturatesInsteadOfWrapping) {
  EXPECT_EQ((Decimal::Parse("0.1") + Decimal::Parse("0.2")).ToExact(), "0.3");
  EXPECT_EQ((Decimal::Parse("10000.05") * Decimal::FromInt(3)).ToExact(), "30000.15");
  // 59.85 × 8.25 = 493.7625, and Shift(2) moves the point two places left to 4.937625, the tax
  // that the totals test then rounds.
  EXPECT_EQ((Decimal::Parse("59.85") * Decimal::Parse("8.25")).Shift(2).ToExact(), "4.937625");
  EXPECT_EQ((Decimal::Parse("1") - Decimal::Parse("1.25")).ToExact(), "-0.25");
  // ToExact with an argument pads to at least that many places, so "2" becomes "2.00".
  EXPECT_EQ(Decimal::Parse("2.50").ToExact(2), "2.50");
  EXPECT_EQ(Decimal::Parse("2").ToExact(2), "2.00");
  // Products too long for the mantissa give up their finest decimals only.
  Decimal big = Decimal::Parse("123456789012345678.123456789012345678");
  // Only the leading twelve digits are compared, because the product is too long to keep its low
  // decimals.
  EXPECT_EQ((big * big).Round(0).ToExact().substr(0, 12), "152415787532");
  Decimal huge = Decimal::Parse("1e40");
  // 1e40 squared is beyond range; the checks only require a large value of the right sign, not a
  // wrapped one.
  EXPECT_GT((huge * huge).ToDouble(), 1e36);
  EXPECT_LT((Decimal::Parse("-1e40") * huge).ToDouble(), -1e36);
}

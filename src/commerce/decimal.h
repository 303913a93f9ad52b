// Decimal: an exact decimal number (a 128-bit integer mantissa and a count of
// decimals) for money amounts, rates and quantities. Amounts are read from and
// written as decimal text, so 10000.05 stays 10000.05 and rounding to a number
// of decimals is decimal rounding (half away from zero), not binary. A value
// type; no shared state.
#pragma once

#include <string>
#include <string_view>

class Decimal {
 public:
  // Decimals kept at most; finer digits are rounded away.
  static constexpr int kMaxScale = 30;
  // Amounts are clamped to this many decimals when rounded or written.
  static constexpr int kMaxPrecision = 15;

  Decimal() = default;
  static Decimal FromInt(long long value);
  // Reads the leading number of `text` as the C library's "%lf" would (blanks,
  // sign, digits, point, exponent); text that holds no number reads as 0.
  // `consumed`, when given, receives the number of characters used (0 when no
  // number was found).
  static Decimal Parse(std::string_view text, std::size_t* consumed = nullptr);

  Decimal operator+(const Decimal& other) const;
  Decimal operator-(const Decimal& other) const;
  Decimal operator*(const Decimal& other) const;
  // Exact division by 10^places.
  Decimal Shift(int places) const;
  // Rounded to `decimals` (clamped to 0..kMaxPrecision), half away from zero.
  Decimal Round(int decimals) const;

  bool IsZero() const { return mantissa_ == 0; }
  bool operator==(const Decimal& other) const;
  double ToDouble() const;

  // Fixed notation with exactly `decimals` decimals (rounded; clamped to
  // 0..kMaxPrecision), like "%.*lf".
  std::string ToFixed(int decimals) const;
  // Fixed notation with at least `minDecimals` decimals and as many more as
  // the value needs to read back exactly.
  std::string ToExact(int minDecimals = 0) const;

 private:
  Decimal(__int128 mantissa, int scale) : mantissa_(mantissa), scale_(scale) {}
  // The same value with `scale` decimals (rounded when fewer).
  __int128 MantissaAt(int scale) const;
  Decimal Normalized() const;

  __int128 mantissa_ = 0;  // value = mantissa_ / 10^scale_
  int scale_ = 0;          // 0..kMaxScale
};

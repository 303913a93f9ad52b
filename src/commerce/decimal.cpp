/*
 * Implements a fixed-point decimal as a 128-bit mantissa and a number of decimals (scale), whose
 * value is mantissa / 10^scale. Parse reads digits and an exponent into that form. The arithmetic
 * operators align scales with ScaleUp. When a result has too many digits, they drop the finest
 * decimal of the finer operand and retry, saturating at kMaxMantissa once no decimals are left.
 * Results are normalized by stripping trailing zero decimals, and the text output is written in
 * full by Digits.
 */
#include "commerce/decimal.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// Any mantissa up to this magnitude can take one more factor of 10 without overflow; the same
// value is the saturation limit.
constexpr __int128 kMaxMantissa = std::numeric_limits<__int128>::max() / 10;

__int128 Pow10(int n) {
  __int128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// m * 10^n, or false when that does not fit.
bool ScaleUp(__int128 m, int n, __int128* out) {
  while (n-- > 0) {
    // Checked before each multiply, so the result's magnitude never exceeds kMaxMantissa * 10.
    if (m > kMaxMantissa || m < -kMaxMantissa) return false;
    m *= 10;
  }
  *out = m;
  return true;
}

// m / 10^n rounded half away from zero.
__int128 ScaleDown(__int128 m, int n) {
  if (n <= 0) return m;
  // 10^39 does not fit in __int128, and any mantissa divided by it rounds to 0.
  if (n > 38) return 0;
  __int128 p = Pow10(n);
  __int128 q = m / p;
  __int128 r = m % p;
  if (r < 0) r = -r;
  // Rounds half away from zero: m = -25, n = 1 gives q = -2 and r = 5, and 10 >= 10 makes it -3.
  if (r * 2 >= p) q += m < 0 ? -1 : 1;
  return q;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// m / 10^scale written in full, without exponent.
std::string Digits(__int128 m, int scale) {
  bool negative = m < 0;
  // Negating in unsigned form keeps the most negative mantissa representable.
  unsigned __int128 u = negative ? -static_cast<unsigned __int128>(m) : m;
  char buffer[80];
  char* end = buffer + sizeof buffer;
  char* p = end;
  // Runs at least scale + 1 times, so a value below 1 gets a leading zero: m = 5 at scale 2 writes
  // "0.05".
  for (int k = 0; k <= scale || u != 0; ++k) {
    if (k == scale && scale > 0) *--p = '.';
    *--p = static_cast<char>('0' + static_cast<int>(u % 10));
    u /= 10;
  }
  if (negative) *--p = '-';
  return std::string(p, end);
}

// The zeros that take a text of `have` decimals to `want` decimals.
std::string Zeros(int want, int have) {
  if (want <= have) return std::string();
  // An integer text needs the point as well: want 2 and have 0 give ".00".
  return std::string(have == 0 ? "." : "") + std::string(want - have, '0');
}

}  // namespace

Decimal Decimal::FromInt(long long value) { return Decimal(value, 0); }

Decimal Decimal::Parse(std::string_view text, std::size_t* consumed) {
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return k < text.size() ? text[k] : '\0'; };
  while (at(i) == ' ' || (at(i) >= '\t' && at(i) <= '\r')) ++i;
  bool negative = false;
  if (at(i) == '+' || at(i) == '-') negative = at(i++) == '-';
  __int128 mantissa = 0;
  int scale = 0;
  int dropped = 0;  // integer digits that did not fit (the value saturates)
  bool any = false;
  bool roundUp = false;  // first digit beyond kMaxScale decimals was 5 or more
  bool pastScale = false;
  auto take = [&](char c, bool fraction) {
    any = true;
    // Digits past kMaxScale decimals are consumed, but only the first of them decides the
    // rounding.
    if (fraction && scale >= kMaxScale) {
      if (!pastScale) roundUp = c >= '5';
      pastScale = true;
      return;
    }
    // Once the mantissa cannot take another digit, further integer digits are counted in dropped
    // and further fraction digits are lost.
    if (mantissa > kMaxMantissa) {
      if (!fraction) ++dropped;
      return;
    }
    mantissa = mantissa * 10 + (c - '0');
    if (fraction) ++scale;
  };
  while (IsDigit(at(i))) take(at(i++), false);
  if (at(i) == '.') {
    std::size_t dot = i++;
    while (IsDigit(at(i))) take(at(i++), true);
    // A point with no digit on either side is not part of the number, so consumed stops before it.
    if (!any) i = dot;
  }
  if (!any) {
    if (consumed) *consumed = 0;
    return Decimal();
  }
  if (roundUp) ++mantissa;
  if (at(i) == 'e' || at(i) == 'E') {
    std::size_t j = i + 1;
    bool expNegative = false;
    if (at(j) == '+' || at(j) == '-') expNegative = at(j++) == '-';
    if (IsDigit(at(j))) {
      long exponent = 0;
      while (IsDigit(at(j))) {
        // Capped at 100000, so the exponent cannot overflow long however many digits follow.
        exponent = std::min(exponent * 10 + (at(j++) - '0'), 100000L);
      }
      i = j;
      // Dropped integer digits are a power of ten missing from the mantissa, so they join the
      // exponent: 12 dropped digits with e-20 give a shift of -8.
      long shift = (expNegative ? -exponent : exponent) + dropped;
      dropped = 0;
      if (shift < 0) {
        long newScale = scale - shift;
        if (newScale > kMaxScale) {
          // Decimals beyond kMaxScale are rounded off; the cap of 60 keeps the int cast in range
          // and still rounds to 0.
          mantissa = ScaleDown(mantissa, static_cast<int>(std::min(newScale - kMaxScale, 60L)));
          newScale = kMaxScale;
        }
        scale = static_cast<int>(newScale);
      } else {
        long up = shift;
        // A positive shift uses up existing decimals first: 1.25e1 only lowers the scale from 2 to
        // 1, giving 12.5 without touching the mantissa.
        long fromScale = std::min<long>(up, scale);
        scale -= static_cast<int>(fromScale);
        up -= fromScale;
        if (!ScaleUp(mantissa, static_cast<int>(std::min(up, 60L)), &mantissa)) {
          mantissa = std::numeric_limits<__int128>::max() / 10;
        }
      }
    }
  }
  if (dropped > 0) {
    // More integer digits than fit: the amount saturates rather than wrapping.
    mantissa = kMaxMantissa;
    scale = 0;
  }
  if (consumed) *consumed = i;
  return Decimal(negative ? -mantissa : mantissa, scale).Normalized();
}

__int128 Decimal::MantissaAt(int scale) const {
  if (scale >= scale_) {
    __int128 out;
    return ScaleUp(mantissa_, scale - scale_, &out) ? out : mantissa_;
  }
  return ScaleDown(mantissa_, scale_ - scale);
}

Decimal Decimal::Normalized() const {
  Decimal d = *this;
  // Strips trailing zero decimals: 1500 at scale 3 becomes 15 at scale 1, that is 1.5.
  while (d.scale_ > 0 && d.mantissa_ % 10 == 0) {
    d.mantissa_ /= 10;
    --d.scale_;
  }
  if (d.mantissa_ == 0) d.scale_ = 0;
  return d;
}

Decimal Decimal::operator+(const Decimal& other) const {
  Decimal a = *this, b = other;
  for (;;) {
    int scale = std::max(a.scale_, b.scale_);
    __int128 x, y, sum;
    // Both operands are brought to the larger scale, and the sum must stay within kMaxMantissa,
    // which keeps every stored mantissa inside that limit.
    if (ScaleUp(a.mantissa_, scale - a.scale_, &x) && ScaleUp(b.mantissa_, scale - b.scale_, &y) &&
        !__builtin_add_overflow(x, y, &sum) && sum <= kMaxMantissa && sum >= -kMaxMantissa) {
      return Decimal(sum, scale).Normalized();
    }
    // Too many digits: give up the finest decimal of the finer operand.
    Decimal& finer = a.scale_ >= b.scale_ ? a : b;
    // With no decimals left to give up, the sum saturates with this operand's sign.
    if (finer.scale_ == 0) return Decimal(a.mantissa_ < 0 ? -kMaxMantissa : kMaxMantissa, 0);
    finer = Decimal(finer.MantissaAt(finer.scale_ - 1), finer.scale_ - 1);
  }
}

Decimal Decimal::operator-(const Decimal& other) const {
  return *this + Decimal(-other.mantissa_, other.scale_);
}

Decimal Decimal::operator*(const Decimal& other) const {
  Decimal a = *this, b = other;
  for (;;) {
    __int128 product;
    if (!__builtin_mul_overflow(a.mantissa_, b.mantissa_, &product) && product <= kMaxMantissa &&
        product >= -kMaxMantissa) {
      int scale = a.scale_ + b.scale_;
      // The product's scale is the sum of both scales; decimals past kMaxScale are rounded off.
      if (scale > kMaxScale) {
        product = ScaleDown(product, scale - kMaxScale);
        scale = kMaxScale;
      }
      return Decimal(product, scale).Normalized();
    }
    // Too many digits: give up the finest decimal of the finer operand.
    Decimal& finer = a.scale_ >= b.scale_ ? a : b;
    if (finer.scale_ == 0) {
      // The saturated result takes the sign of the product.
      bool negative = (a.mantissa_ < 0) != (b.mantissa_ < 0);
      return Decimal(negative ? -kMaxMantissa : kMaxMantissa, 0);
    }
    finer = Decimal(finer.MantissaAt(finer.scale_ - 1), finer.scale_ - 1);
  }
}

Decimal Decimal::Shift(int places) const {
  if (places <= 0) return *this;
  Decimal d(mantissa_, scale_ + places);
  // Past kMaxScale, the mantissa is first rounded to kMaxScale - places decimals, so adding places
  // lands exactly on kMaxScale.
  if (d.scale_ > kMaxScale) d = Decimal(MantissaAt(kMaxScale - places), kMaxScale);
  return d.Normalized();
}

Decimal Decimal::Round(int decimals) const {
  decimals = std::clamp(decimals, 0, kMaxPrecision);
  if (decimals >= scale_) return *this;
  return Decimal(MantissaAt(decimals), decimals).Normalized();
}

bool Decimal::operator==(const Decimal& other) const {
  // Both sides are normalized first, so 1.50 equals 1.5.
  Decimal a = Normalized(), b = other.Normalized();
  return a.mantissa_ == b.mantissa_ && a.scale_ == b.scale_;
}

// Converts the full exact text with strtod rather than dividing the mantissa.
double Decimal::ToDouble() const { return std::strtod(ToExact().c_str(), nullptr); }

std::string Decimal::ToFixed(int decimals) const {
  decimals = std::clamp(decimals, 0, kMaxPrecision);
  // With enough decimals already, the text is only padded with zeros: 1.5 to 3 decimals gives
  // "1.500".
  if (decimals >= scale_) return Digits(mantissa_, scale_) + Zeros(decimals, scale_);
  return Digits(MantissaAt(decimals), decimals);
}

std::string Decimal::ToExact(int minDecimals) const {
  Decimal d = Normalized();
  // Shows only the significant decimals of the normalized value, padded with zeros up to
  // minDecimals, which is capped at kMaxPrecision.
  return Digits(d.mantissa_, d.scale_) + Zeros(std::min(minDecimals, kMaxPrecision), d.scale_);
}

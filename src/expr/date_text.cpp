/*
 * Helpers shared by the date and time code: a saturating reader for digit runs, strftime
 * formatting once mktime has completed a broken-down time, and the local time now.
 */
#include "expr/date_text.h"

#include <cctype>

int ReadShortNumber(const char*& p, std::int16_t* value) {
  long v = 0;
  int digits = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p, ++digits) {
    // Growth stops once v reaches INT16_MAX, so long never overflows however many digits follow;
    // "99999" grows to 99999 and is clamped to 32767 below.
    if (v < INT16_MAX) v = v * 10 + (*p - '0');
  }
  *value = static_cast<std::int16_t>(v > INT16_MAX ? INT16_MAX : v);
  return digits;
}

std::size_t FormatTm(std::tm* tm, char* buffer, std::size_t size, const char* format,
                     const char* fallback) {
  if (!buffer || size == 0) return 0;
  std::mktime(tm);
  if (!format || !*format) format = fallback;
  std::size_t n = std::strftime(buffer, size, format, tm);
  if (n == 0) buffer[0] = '\0';
  return n;
}

std::tm LocalTimeNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm;
}

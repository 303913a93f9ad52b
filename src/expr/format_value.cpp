/*
 * Formats one value by a pattern: date and time keywords are tried first; otherwise an optional
 * THOUSANDS prefix is stripped, the last character picks integer, real or fixed-width output, and
 * grouping and the 255-byte cut follow. Number patterns are parsed into flags, width and precision
 * and rebuilt around a fixed conversion, with a comma in the pattern selecting a decimal comma.
 */
#include "expr/format_value.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/settings.h"
#include "base/text_util.h"
#include "expr/date_text.h"
#include "expr/date_value.h"
#include "expr/time_value.h"

namespace {

constexpr std::size_t kResultMax = 255;     // longest result
constexpr std::size_t kDateResultMax = 49;  // longest date or time result
// Widths and precisions beyond this change nothing in a result cut to 255.
constexpr long kFieldMax = 300;

// Text after `keyword` and its one separator byte; null when `pattern` does
// not begin with `keyword` (ignoring case).
const char* AfterKeyword(const char* pattern, const char* keyword) {
  // "%DAYS_TO_DATE %Y-%m-%d" gives "%Y-%m-%d"; a bare "%DATE" gives the empty text at its end.
  if (!TextBeginsWith(pattern, keyword)) return nullptr;
  const char* rest = pattern + std::strlen(keyword);
  return *rest ? rest + 1 : rest;
}

const char* CustomOrNull(const char* custom) { return *custom ? custom : nullptr; }

std::string SecondsToLocalDate(const char* value, const char* format) {
  // Seconds since the epoch; an unreadable value reads as 0.
  std::time_t seconds = static_cast<std::time_t>(std::strtoul(value, nullptr, 10));
  std::tm tm{};
  localtime_r(&seconds, &tm);
  char buffer[kDateResultMax + 1];
  // An empty format, or a date that does not fit 50 bytes, gives "".
  std::size_t n = *format ? std::strftime(buffer, sizeof buffer, format, &tm) : 0;
  return std::string(buffer, n);
}

std::string DaysToDate(const char* value, const char* custom) {
  DateValue date;
  // A day number that SetDayNumber rejects leaves the date all zero.
  date.SetDayNumber(std::strtol(value, nullptr, 10));
  char buffer[kDateResultMax + 1];
  return std::string(buffer, date.Write(buffer, sizeof buffer, CustomOrNull(custom)));
}

std::string SecondsToTime(const char* value, const char* custom) {
  TimeValue time;
  time.SetTotalSeconds(std::strtod(value, nullptr));
  char buffer[kDateResultMax + 1];
  return std::string(buffer, time.Write(buffer, sizeof buffer, CustomOrNull(custom)));
}

// The date and time keywords; false when `pattern` starts with none of them.
bool FormatDateKeyword(const char* pattern, const char* value, std::string* result) {
  // Both of these keywords read seconds; an empty remainder falls back to the DateFormat
  // preference.
  const char* localDate = AfterKeyword(pattern, "%DATE");
  if (!localDate) localDate = AfterKeyword(pattern, "%SECONDS_TO_DATE");
  if (localDate) {
    *result =
        SecondsToLocalDate(value, *localDate ? localDate : PrefTextValue(PrefText::DateFormat));
  } else if (const char* custom = AfterKeyword(pattern, "%DAYS_TO_DATE")) {
    *result = DaysToDate(value, custom);
  } else if (const char* custom = AfterKeyword(pattern, "%SECONDS_TO_TIME")) {
    *result = SecondsToTime(value, custom);
  } else {
    return false;
  }
  return true;
}

// A number pattern taken apart: "%" flags width "." precision conversion.
struct NumberPattern {
  std::string flags;
  long width = -1;      // -1: none
  long precision = -1;  // -1: none
  char conversion = 0;
};

long ReadField(const char*& p) {
  long v = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    // Saturates at kFieldMax without overflow: "99999" grows to 999, then stops, and 300 is
    // returned.
    if (v <= kFieldMax) v = v * 10 + (*p - '0');
  }
  return v > kFieldMax ? kFieldMax : v;
}

// False unless the pattern is exactly one flags-width-precision conversion.
bool ParseNumberPattern(const std::string& text, NumberPattern* out) {
  const char* p = text.c_str();
  // Must open with '%'; flags from the set then follow, kept in order with repeats.
  if (*p++ != '%') return false;
  while (*p && std::strchr("-+ #0'", *p)) out->flags += *p++;
  if (std::isdigit(static_cast<unsigned char>(*p))) out->width = ReadField(p);
  if (*p == '.') {
    ++p;
    out->precision = ReadField(p);
  }
  // The conversion must be the last character, so "%ld" or "%.2fx" is rejected.
  out->conversion = *p;
  return *p && p[1] == '\0';
}

std::string BuildFormat(const NumberPattern& n, const char* length) {
  std::string f = "%" + n.flags;
  if (n.width >= 0) f += std::to_string(n.width);
  if (n.precision >= 0) f += "." + std::to_string(n.precision);
  // `length` replaces the conversion letter: "%5d" becomes "%5" PRId64, and a real pattern always
  // ends in "f".
  return f + length;
}

// `format` is built by BuildFormat, never taken from the template as such.
template <typename T>
std::string Printed(const std::string& format, T number) {
  char buffer[kResultMax + 1];
  int n = std::snprintf(buffer, sizeof buffer, format.c_str(), number);
  // snprintf reports the untruncated length; it is clamped to what the buffer holds, and an error
  // gives "".
  return std::string(buffer, n < 0 ? 0 : std::min<std::size_t>(n, kResultMax));
}

// Commas become periods; true when there was one.
bool CommasToPeriods(std::string& text) {
  bool any = false;
  for (char& c : text) {
    if (c == ',') c = '.', any = true;
  }
  return any;
}

// Only the pattern's commas change first: "%,2f" becomes "%.2f", and the caller later groups with
// a period.
std::string FormatInteger(std::string pattern, const char* value, bool* decimalComma) {
  *decimalComma = CommasToPeriods(pattern);
  NumberPattern n;
  if (!ParseNumberPattern(pattern, &n)) return "";
  // The alternate form is undefined for integers in C; it changes nothing.
  std::erase(n.flags, '#');
  return Printed(BuildFormat(n, PRId64),
                 static_cast<std::int64_t>(std::strtoll(value, nullptr, 10)));
}

std::string FormatReal(std::string pattern, const char* value, bool* decimalComma) {
  *decimalComma = CommasToPeriods(pattern);
  NumberPattern n;
  if (!ParseNumberPattern(pattern, &n)) return "";
  std::string v = value;
  // The value may use a decimal comma as well: "3,5" reads as 3.5.
  CommasToPeriods(v);
  std::string result = Printed(BuildFormat(n, "f"), std::strtod(v.c_str(), nullptr));
  // Bare %f trims trailing zeros: 2.5 prints "2.500000" and ends as "2.5"; 3 ends as "3" once the
  // lone period goes.
  if ((pattern == "%f" || pattern == "%.f") && result.find('.') != std::string::npos) {
    result.erase(result.find_last_not_of('0') + 1);
    if (!result.empty() && result.back() == '.') result.pop_back();
  }
  if (*decimalComma) {
    // Periods and commas swap, so the decimal mark becomes a comma and any comma a period.
    for (char& c : result) c = c == '.' ? ',' : c == ',' ? '.' : c;
  }
  return result;
}

std::string FixedWidth(const std::string& pattern, const char* value) {
  // The width follows the '%': "%5s" cuts "abcdefg" to "abcde" and pads "ab" to "ab   "; "%-5s"
  // and "%.5s" give "".
  const char* digits = pattern.c_str() + 1;
  char* end;
  long w = std::strtol(digits, &end, 10);
  if (end == digits || w <= 0) return "";
  // Capped at 254 so the field stays within the result limit.
  if (w >= static_cast<long>(kResultMax)) w = kResultMax - 1;
  std::string field(value, std::min<std::size_t>(std::strlen(value), w));
  field.resize(w, ' ');
  return field;
}

// Inserts group separators into the digits before the decimal mark; what
// stands before those digits, except a minus sign, is dropped.
std::string Grouped(const std::string& result, bool decimalComma) {
  char mark = decimalComma ? ',' : '.';
  char separator = decimalComma ? '.' : ',';
  // The rightmost decimal mark splits the number; without one the whole text is the integer part.
  std::size_t markAt = result.rfind(mark);
  if (markAt == std::string::npos) markAt = result.size();
  std::size_t start = markAt;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(result[start - 1]))) --start;
  std::string out;
  if (start > 0 && result[start - 1] == '-') out += '-';
  // "-1234567.89" gives "-1,234,567.89": a separator follows each digit that has a multiple of
  // three digits after it before the mark.
  for (std::size_t i = start; i < markAt; ++i) {
    out += result[i];
    std::size_t after = markAt - i - 1;
    if (after > 0 && after % 3 == 0) out += separator;
  }
  return out + result.substr(markAt);
}

}  // namespace

std::string FormatValue(const char* pattern, const char* value) {
  if (!pattern) pattern = "";
  if (!value) value = "";
  std::string result;
  // Keyword patterns take precedence and skip the number path entirely.
  if (FormatDateKeyword(pattern, value, &result)) return result;

  std::string p = pattern;
  bool grouping = TextBeginsWith(pattern, "%THOUSANDS");
  // "%THOUSANDS ,2f" becomes "%,2f"; a bare "%THOUSANDS" becomes "%", which no case below accepts.
  if (grouping) p = "%" + std::string(AfterKeyword(pattern, "%THOUSANDS"));
  if (p.empty()) return "";
  bool decimalComma = false;
  // Only the last character is checked here; ParseNumberPattern and FixedWidth check the rest.
  switch (p.back()) {
    case 'd':
      result = FormatInteger(p, value, &decimalComma);
      break;
    case 'f':
      result = FormatReal(p, value, &decimalComma);
      break;
    case 's':
      result = FixedWidth(p, value);
      break;
    default:
      return "";
  }
  // Grouping comes after formatting, so its separators can push the text past 255 bytes before the
  // cut.
  if (grouping) result = Grouped(result, decimalComma);
  if (result.size() > kResultMax) result.resize(kResultMax);
  return result;
}

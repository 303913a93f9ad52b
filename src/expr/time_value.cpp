#include "expr/time_value.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "base/settings.h"
#include "base/text_util.h"
#include "expr/date_text.h"

// Carrying seconds into minutes, minutes into hours and wrapping hours at 24
// is the same as taking the total modulo one day; doing it that way keeps
// every intermediate value small whatever the fields hold.
void TimeValue::SetTotalSeconds(double x) {
  constexpr double kDay = 86400;
  if (!std::isfinite(x)) x = 0;
  x = std::fmod(x, kDay);
  if (x < 0) x += kDay;
  // A tiny negative value may round up to a whole day; -0 must not show.
  if (x >= kDay || x == 0) x = 0;
  double h = std::floor(x / 3600);
  double m = std::floor((x - 3600 * h) / 60);
  hour = static_cast<std::int16_t>(h);
  minute = static_cast<std::int16_t>(m);
  seconds = x - (3600 * h + 60 * m);
}

void TimeValue::Normalize() { SetTotalSeconds(TotalSeconds()); }

TimeValue TimeValue::Now() {
  std::tm tm = LocalTimeNow();
  TimeValue t;
  t.hour = static_cast<std::int16_t>(tm.tm_hour);
  t.minute = static_cast<std::int16_t>(tm.tm_min);
  t.seconds = tm.tm_sec;
  return t;
}

std::size_t TimeValue::Read(const char* text) {
  if (!text) return 0;
  std::int16_t numbers[3] = {0, 0, 0};
  double fraction = 0;
  int count = 0;
  const char* p = text;
  while (count < 3) {
    p = SkipBlanks(p);
    if (!std::isdigit(static_cast<unsigned char>(*p))) break;
    ReadShortNumber(p, &numbers[count++]);
    if (count == 3 && *p == '.') {
      char* end;
      fraction = std::strtod(p, &end);
      p = end;
    }
    p = SkipBlanks(p);
    if (TextBeginsWith(p, "PM")) {
      if (numbers[0] < 12) numbers[0] += 12;
      p += 2;
      break;
    }
    if (TextBeginsWith(p, "AM")) {
      if (numbers[0] >= 12) numbers[0] -= 12;
      p += 2;
      break;
    }
    while (*p && !std::isdigit(static_cast<unsigned char>(*p))) ++p;
  }
  *this = TimeValue();
  if (count == 1) {
    seconds = numbers[0];
  } else if (count >= 2) {
    hour = numbers[0];
    minute = numbers[1];
    seconds = numbers[2] + fraction;
  }
  return static_cast<std::size_t>(p - text);
}

std::size_t TimeValue::Write(char* buffer, std::size_t size, const char* format) const {
  std::tm tm{};
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = static_cast<int>(seconds);
  tm.tm_mday = 1;
  tm.tm_isdst = 0;
  return FormatTm(&tm, buffer, size, format ? format : PrefTextValue(PrefText::TimeFormat),
                  "%H:%M:%S");
}

std::string TimeValue::Format(const char* format) const {
  char buffer[256];
  return std::string(buffer, Write(buffer, sizeof buffer, format));
}

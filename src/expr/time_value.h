// TimeValue: a time of day as hour, minute and (fractional) seconds, wrapping
// within one day when normalised. Plain value; no shared state.
//
// Writing uses strftime with the given format, else the TimeFormat
// preference, else "%H:%M:%S".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct TimeValue {
  std::int16_t hour = 0;    // 0..23 when normalised
  std::int16_t minute = 0;  // 0..59 when normalised
  double seconds = 0;       // 0 <= seconds < 60 when normalised

  // hour * 3600 + minute * 60 + seconds.
  double TotalSeconds() const { return hour * 3600.0 + minute * 60.0 + seconds; }
  // Becomes the normalised time `x` seconds after midnight (wrapping; a value
  // that is not finite gives midnight).
  void SetTotalSeconds(double x);
  // Carries seconds into minutes and minutes into hours; hours wrap at 24.
  void Normalize();

  // The current local time, whole seconds.
  static TimeValue Now();

  // Reads up to three numbers (hour, minute, seconds with an optional
  // fraction) with an optional AM or PM; one number alone is seconds. Returns
  // the bytes consumed. The time is not normalised.
  std::size_t Read(const char* text);
  // Writes the time with strftime into `buffer` (size bytes, always
  // terminated); returns the length written, 0 when it does not fit.
  std::size_t Write(char* buffer, std::size_t size, const char* format = nullptr) const;
  std::string Format(const char* format = nullptr) const;
};

// Text helpers shared by the date and time readers and writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

// Reads the decimal digits at `p` (there must be one) as a 16-bit number,
// saturating at 32767; moves `p` past them and returns how many there were.
int ReadShortNumber(const char*& p, std::int16_t* value);
// The current time broken down in the process's local time (thread-safe).
std::tm LocalTimeNow();
// Lets mktime complete `tm` (weekday, normalisation), then formats it with
// `format`, or `fallback` when `format` is null or empty. Returns the length
// written; 0, with `buffer` emptied, when it does not fit.
std::size_t FormatTm(std::tm* tm, char* buffer, std::size_t size, const char* format,
                     const char* fallback);

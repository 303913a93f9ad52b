// The FORMAT transformation: a value text turned into a date, a time, a
// number with a given precision (optionally grouped by thousands, optionally
// with a decimal comma) or a fixed-width field, by a pattern such as ".2f",
// "THOUSANDS ,2f", "8s", "DAYS_TO_DATE %Y-%m-%d" (given with a leading "%").
// Unreadable values count as 0; patterns that are not understood give "".
// Number patterns accept only flags, width and precision before the
// conversion letter; the result is cut to 255 bytes.
#pragma once

#include <string>

std::string FormatValue(const char* pattern, const char* value);

// Cart numbers and the names of cart and order files. Thread-safe.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

// A new cart number: the time in seconds, a process-wide counter and 8
// digits from the operating system's random source, so that a cart number
// cannot be guessed from another. Digits only.
std::string NewCartNumber();

// Whether `name` may name a cart or order file: one plain path component of
// at most 63 bytes without "/", "\" or control characters (NUL, line breaks),
// and not beginning with ".".
bool IsPlainCartName(std::string_view name);

// The order file name of a purchased cart: the cart number, or with
// `timeStamp` the cart number, "_" and the local time as "%Y%m%d-%H%M%S".
std::string OrderName(std::string_view cart, bool timeStamp, std::time_t now);

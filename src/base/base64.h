// Base64 (standard alphabet, "=" padding).
#pragma once

#include <cstddef>

// Skips leading blanks and tabs, then decodes the run of alphabet characters
// that follows; decoding stops at the first other character ("=", a line
// break, a blank, the end). Writes at most `limit` bytes to `out` and a
// terminating zero byte after them (`out` holds limit + 1 bytes). Returns the
// number of bytes written.
std::size_t Base64Decode(const char* text, char* out, std::size_t limit);

// Base64 (standard alphabet, "=" padding). Pure functions, safe on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Characters per line of the e-mail form.
inline constexpr std::size_t kBase64EmailLine = 72;

// Every three bytes give four characters; a final group of one or two bytes
// is completed with zero bits and "==" or "=". With `emailFormat` a "\r\n"
// follows every 72 characters (none after the last line).
std::string Base64Encode(std::string_view bytes, bool emailFormat);

// Skips leading blanks and tabs, then decodes the run of alphabet characters
// that follows; decoding stops at the first other character ("=", a line
// break, a blank, the end). Writes at most `limit` bytes to `out` and a
// terminating zero byte after them (`out` holds limit + 1 bytes). Returns the
// number of bytes written.
std::size_t Base64Decode(const char* text, char* out, std::size_t limit);

// The same decoding of a whole text (up to its first zero byte), every byte
// kept.
std::string Base64Decode(std::string_view text);

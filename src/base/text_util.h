// Shared low-level helpers: the throwing allocation routine, the bounded copy
// and the case-insensitive text comparisons used throughout the engine.
#pragma once

#include <cstddef>
#include <cstdint>

// Allocates `size` bytes with malloc; throws PageEnd (out of memory) when memory runs
// out. Free with std::free.
void* AllocOrThrow(std::size_t size);
// A copy of `text` allocated with AllocOrThrow. Free with std::free.
char* CopyText(const char* text);

// Copies at most `max` characters of `src` into `dest` and always terminates
// it; `dest` must hold max + 1 bytes. A null `src` yields the empty text.
void BoundedCopy(char* dest, const char* src, std::size_t max);

// Upper-casing as the engine's "C" locale does it (a-z only), without a library call.
inline char UpperChar(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

// FNV-1a over the upper-cased bytes of a name: equal ignoring case, equal hash.
inline constexpr std::uint64_t kFoldedHashStart = 14695981039346656037ull;
inline std::uint64_t FoldedHashStep(std::uint64_t hash, char c) {
  return (hash ^ static_cast<unsigned char>(UpperChar(c))) * 1099511628211ull;
}
inline std::uint64_t FoldedHash(const char* text, std::size_t length) {
  std::uint64_t hash = kFoldedHashStart;
  for (std::size_t i = 0; i < length; ++i) hash = FoldedHashStep(hash, text[i]);
  return hash;
}

// Lower-casing likewise (A-Z only).
inline char LowerChar(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// The position after the blanks and tabs at `p`.
inline const char* SkipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// Case-insensitive unless `exact` is set; characters compare after upper-casing.
int TextCompare(const char* a, const char* b, bool exact = false);
// Compares at most `n` characters.
int TextCompareN(const char* a, const char* b, std::size_t n, bool exact = false);
// First occurrence of `needle` in `hay`, or null.
const char* TextFind(const char* hay, const char* needle, bool exact = false);
bool TextBeginsWith(const char* text, const char* prefix, bool exact = false);
bool TextEndsWith(const char* text, const char* suffix, bool exact = false);

// A switch parameter or preference is on when its first character is T or t.
bool IsSwitchOn(const char* text);
// A switch is explicitly off when its first character is F or f (absent is neither).
bool IsSwitchOff(const char* text);
// Leading decimal integer (optional sign), 0 when absent. Never overflows.
long LeadingInt(const char* text);
// Reads a decimal integer as "%ld" does (leading white space, a sign); false,
// leaving `value` alone, when `text` is null or does not begin with one.
bool ReadDecimal(const char* text, long* value);

/*
 * Implements the shared helpers: allocation that throws instead of returning null, a bounded copy,
 * and comparisons that fold a-z to upper case byte by byte. TextFind asks the TokenScanner from
 * text_scan.h for candidate places and confirms each with TextCompareN. TextCompare and the
 * begins/ends tests are thin wrappers over TextCompareN.
 */
#include "base/text_util.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/out_of_memory.h"

#include "base/text_scan.h"

void* AllocOrThrow(std::size_t size) {
  // A zero size asks malloc for 1 byte, so a null return always means memory ran out.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) ThrowOutOfMemory();
  return p;
}

char* CopyText(const char* text) {
  std::size_t n = std::strlen(text);
  char* p = static_cast<char*>(AllocOrThrow(n + 1));
  std::memcpy(p, text, n + 1);
  return p;
}

void BoundedCopy(char* dest, const char* src, std::size_t max) {
  if (!dest) return;
  std::size_t i = 0;
  if (src) {
    for (; i < max && src[i]; ++i) dest[i] = src[i];
  }
  // The terminator goes at i, which is max when src was longer, so dest needs max + 1 bytes; a
  // null src leaves i at 0.
  dest[i] = '\0';
}

int TextCompareN(const char* a, const char* b, std::size_t n, bool exact) {
  if (!a) a = "";
  if (!b) b = "";
  for (std::size_t i = 0; i < n; ++i) {
    // Equal bytes are equal folded too: fold only where they differ.
    char x = a[i], y = b[i];
    if (x == y) {
      // Matching NULs mean both texts ended together, so they compare equal before n bytes are
      // used up.
      if (x == 0) return 0;
      continue;
    }
    int ca = static_cast<unsigned char>(exact ? x : UpperChar(x));
    int cb = static_cast<unsigned char>(exact ? y : UpperChar(y));
    // The result is the difference of the folded unsigned byte values: 'a' against 'B' gives 'A' -
    // 'B' = -1.
    if (ca != cb) return ca - cb;
  }
  return 0;
}

int TextCompare(const char* a, const char* b, bool exact) {
  // The largest size_t acts as an unlimited count, so only a difference or a shared NUL stops the
  // loop.
  return TextCompareN(a, b, static_cast<std::size_t>(-1), exact);
}

const char* TextFind(const char* hay, const char* needle, bool exact) {
  if (!hay || !needle) return nullptr;
  if (exact) return std::strstr(hay, needle);
  std::size_t n = std::strlen(needle);
  if (n == 0) return hay;
  const TokenScanner scanner(needle, n, false);
  // Restarting at p + 1 also finds overlapping occurrences; the loop ends when the scanner returns
  // the terminating NUL.
  for (const char* p = scanner.Next(hay); *p; p = scanner.Next(p + 1)) {
    if (TextCompareN(p, needle, n) == 0) return p;
  }
  return nullptr;
}

bool TextBeginsWith(const char* text, const char* prefix, bool exact) {
  if (!text || !prefix) return false;
  return TextCompareN(text, prefix, std::strlen(prefix), exact) == 0;
}

bool TextEndsWith(const char* text, const char* suffix, bool exact) {
  if (!text || !suffix) return false;
  std::size_t lt = std::strlen(text), ls = std::strlen(suffix);
  return ls <= lt && TextCompareN(text + lt - ls, suffix, ls, exact) == 0;
}

bool IsSwitchOn(const char* text) { return text && (text[0] == 'T' || text[0] == 't'); }

bool IsSwitchOff(const char* text) { return text && (text[0] == 'F' || text[0] == 'f'); }

long LeadingInt(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool neg = false;
  if (*p == '-' || *p == '+') neg = (*p++ == '-');
  long v = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    int d = *p - '0';
    // v * 10 + d would pass LONG_MAX exactly when v > (LONG_MAX - d) / 10, so the check comes
    // before the multiply and the result saturates.
    if (v > (LONG_MAX - d) / 10) return neg ? LONG_MIN : LONG_MAX;
    v = v * 10 + d;
  }
  return neg ? -v : v;
}

bool ReadDecimal(const char* text, long* value) {
  return text != nullptr && std::sscanf(text, "%ld", value) == 1;
}

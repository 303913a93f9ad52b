// Finding a byte in a text 16 bytes at a time: the first step of the word
// search and of the case-insensitive find, where most bytes are not the one
// looked for.
#pragma once

#include <cstdint>

#include "base/text_util.h"

#if defined(__SSE2__)
#include <emmintrin.h>

// The first byte of `text` equal to `a` or `b`, or its terminating NUL. Reads
// whole aligned 16-byte blocks, so it may read before `text` and past the
// terminator within the block holding them: such a block never crosses a
// page, and those bytes are masked off. The sanitizers would take them for a
// fault, hence they skip this function.
__attribute__((no_sanitize("address", "thread"))) inline const char* FindEitherOrEnd(
    const char* text, char a, char b) {
  const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(text) & 15;
  const __m128i* block = reinterpret_cast<const __m128i*>(text - offset);
  const __m128i wantA = _mm_set1_epi8(a), wantB = _mm_set1_epi8(b), zero = _mm_setzero_si128();
  auto hits = [&](const __m128i* at) {
    __m128i bytes = _mm_load_si128(at);
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, wantA), _mm_cmpeq_epi8(bytes, wantB)),
                               _mm_cmpeq_epi8(bytes, zero));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
  };
  unsigned mask = hits(block) >> offset;
  if (mask != 0) return text + __builtin_ctz(mask);
  for (;;) {
    ++block;
    mask = hits(block);
    if (mask != 0) return reinterpret_cast<const char*>(block) + __builtin_ctz(mask);
  }
}
#else
inline const char* FindEitherOrEnd(const char* text, char a, char b) {
  while (*text && *text != a && *text != b) ++text;
  return text;
}
#endif

// The first byte of `text` equal to `c` (either case of a letter unless
// `exact`: the folding of UpperChar), or its terminating NUL.
inline const char* FindByteOrEnd(const char* text, char c, bool exact = false) {
  if (exact) return FindEitherOrEnd(text, c, c);
  char upper = UpperChar(c);
  return FindEitherOrEnd(text, upper, LowerChar(upper));
}

// Finding a byte in a text 16 bytes at a time: the first step of the word
// search and of the case-insensitive find, where most bytes are not the one
// looked for.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/text_util.h"

#if defined(__SSE2__)
#include <emmintrin.h>

// The aligned block at `at`. The scans below read whole aligned blocks, so
// they may read before a text and past its terminator within the block
// holding them: such a block never crosses a page, and those bytes are masked
// off. The sanitizers would take them for a fault, hence they skip this load.
__attribute__((no_sanitize("address", "thread"))) inline __m128i LoadBlock(const __m128i* at) {
  return _mm_load_si128(at);
}

// The first byte of `text` equal to `a` or `b`, or its terminating NUL.
inline const char* FindEitherOrEnd(const char* text, char a, char b) {
  const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(text) & 15;
  const __m128i* block = reinterpret_cast<const __m128i*>(text - offset);
  const __m128i wantA = _mm_set1_epi8(a), wantB = _mm_set1_epi8(b), zero = _mm_setzero_si128();
  auto hits = [&](const __m128i* at) {
    __m128i bytes = LoadBlock(at);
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

// The first place in `text` where the first bytes of `token` (up to three,
// and none past a NUL in it) may begin, or the terminating NUL. Letters match
// in either case unless `exact`. Where those bytes would reach into the next
// block the place is given on the first byte's match alone: the caller
// compares the whole token anyway.
inline const char* FindTokenStartOrEnd(const char* text, const char* token, std::size_t length,
                                       bool exact) {
  int width = 0;
  __m128i fold[3], want[3];
  while (width < 3 && static_cast<std::size_t>(width) < length && token[width] != 0) {
    char c = token[width];
    bool letter = !exact && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
    // A letter's two cases differ only in bit 5: set it, and compare with the lower case.
    fold[width] = _mm_set1_epi8(letter ? 0x20 : 0);
    want[width] = _mm_set1_epi8(letter ? static_cast<char>(c | 0x20) : c);
    ++width;
  }
  const __m128i zero = _mm_setzero_si128();
  auto places = [&](const __m128i* at) {
    __m128i bytes = LoadBlock(at);
    auto match = [&](int k) {
      return static_cast<unsigned>(
          _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(bytes, fold[k]), want[k])));
    };
    unsigned found = match(0);
    // Byte k of a place at bit i sits at bit i + k; the last k places lean on the next block.
    for (int k = 1; k < width && found != 0; ++k) found &= (match(k) >> k) | (0xFFFFu << (16 - k) & 0xFFFF);
    return found | static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)));
  };
  const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(text) & 15;
  const __m128i* block = reinterpret_cast<const __m128i*>(text - offset);
  unsigned mask = places(block) >> offset;
  if (mask != 0) return text + __builtin_ctz(mask);
  for (;;) {
    ++block;
    mask = places(block);
    if (mask != 0) return reinterpret_cast<const char*>(block) + __builtin_ctz(mask);
  }
}
#else
inline const char* FindEitherOrEnd(const char* text, char a, char b) {
  while (*text && *text != a && *text != b) ++text;
  return text;
}

inline const char* FindTokenStartOrEnd(const char* text, const char* token, std::size_t, bool exact) {
  char upper = exact ? token[0] : UpperChar(token[0]);
  return FindEitherOrEnd(text, upper, exact ? upper : LowerChar(upper));
}
#endif

// The first byte of `text` equal to `c` (either case of a letter unless
// `exact`: the folding of UpperChar), or its terminating NUL.
inline const char* FindByteOrEnd(const char* text, char c, bool exact = false) {
  if (exact) return FindEitherOrEnd(text, c, c);
  char upper = UpperChar(c);
  return FindEitherOrEnd(text, upper, LowerChar(upper));
}

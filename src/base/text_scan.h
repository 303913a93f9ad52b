// Finding where a token may begin in a text 16 bytes at a time: the first
// step of the word search and of the case-insensitive find, where most bytes
// are not the ones looked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/text_util.h"

// The block scan reads whole aligned blocks, so it may read before a text and
// past its terminator within the block holding them: such a block never
// crosses a page, and those bytes are masked off. The sanitizers take such
// bytes for a fault, so builds with them scan byte by byte instead.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VANTIX_SCAN_BYTES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VANTIX_SCAN_BYTES 1
#endif
#endif

#if defined(__SSE2__) && !defined(VANTIX_SCAN_BYTES)
#include <emmintrin.h>

// The first place in `text` where the first bytes of `token` (up to three,
// and none past a NUL in it) may begin, or the terminating NUL. Letters match
// in either case (the folding of UpperChar) unless `exact`. Where those bytes
// would reach into the next block the place is given on the first byte's
// match alone: the caller compares the whole token anyway.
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
  if (width == 0) return text + std::strlen(text);
  const __m128i zero = _mm_setzero_si128();
  auto places = [&](const __m128i* at) {
    __m128i bytes = _mm_load_si128(at);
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
inline const char* FindTokenStartOrEnd(const char* text, const char* token, std::size_t length,
                                       bool exact) {
  if (length == 0 || token[0] == 0) return text + std::strlen(text);
  char first = exact ? token[0] : UpperChar(token[0]);
  while (*text && (exact ? *text : UpperChar(*text)) != first) ++text;
  return text;
}
#endif

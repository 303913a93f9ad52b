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

// Finds the places where the first bytes of a token (up to three, and none
// past a NUL in it) may begin. Letters match in either case (the folding of
// UpperChar) unless `exact`. Built once per token, then used on many texts;
// it only reads itself, so one scanner may serve several threads.
class TokenScanner {
 public:
  TokenScanner(const char* token, std::size_t length, bool exact) {
    while (width_ < 3 && static_cast<std::size_t>(width_) < length && token[width_] != 0) {
      char c = token[width_];
      bool letter = !exact && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
      // A letter's two cases differ only in bit 5: set it, and compare with the lower case.
      fold_[width_] = _mm_set1_epi8(letter ? 0x20 : 0);
      want_[width_] = _mm_set1_epi8(letter ? static_cast<char>(c | 0x20) : c);
      ++width_;
    }
  }

  // The first place in `text` where the token may begin, or the terminating
  // NUL. Where its bytes would reach into the next block the place is given
  // on the first byte's match alone: the caller compares the whole token anyway.
  const char* Next(const char* text) const {
    if (width_ == 0) return text + std::strlen(text);
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(text) & 15;
    const __m128i* block = reinterpret_cast<const __m128i*>(text - offset);
    unsigned mask = Places(block) >> offset;
    if (mask != 0) return text + __builtin_ctz(mask);
    for (;;) {
      ++block;
      mask = Places(block);
      if (mask != 0) return reinterpret_cast<const char*>(block) + __builtin_ctz(mask);
    }
  }

 private:
  unsigned Places(const __m128i* at) const {
    __m128i bytes = _mm_load_si128(at);
    auto match = [&](int k) {
      return static_cast<unsigned>(
          _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(bytes, fold_[k]), want_[k])));
    };
    unsigned found = match(0);
    // Byte k of a place at bit i sits at bit i + k; the last k places lean on the next block.
    for (int k = 1; k < width_ && found != 0; ++k) found &= (match(k) >> k) | (0xFFFFu << (16 - k) & 0xFFFF);
    return found | static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
  }

  __m128i fold_[3];
  __m128i want_[3];
  int width_ = 0;
};
#else
class TokenScanner {
 public:
  TokenScanner(const char* token, std::size_t length, bool exact)
      : empty_(length == 0 || token[0] == 0), exact_(exact), first_(exact ? token[0] : UpperChar(token[0])) {}

  const char* Next(const char* text) const {
    if (empty_) return text + std::strlen(text);
    while (*text && (exact_ ? *text : UpperChar(*text)) != first_) ++text;
    return text;
  }

 private:
  bool empty_;
  bool exact_;
  char first_;
};
#endif

// The first place in `text` where `token` may begin, or the terminating NUL,
// for a single look; a loop over many places or texts keeps a TokenScanner.
inline const char* FindTokenStartOrEnd(const char* text, const char* token, std::size_t length,
                                       bool exact) {
  return TokenScanner(token, length, exact).Next(text);
}

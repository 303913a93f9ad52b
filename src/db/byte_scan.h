// Scans over table text, the hot loops of loading.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Extra zero bytes a scanned buffer must carry after its terminating NUL, so
// that whole words can be read up to it.
constexpr int kScanPadding = 8;

namespace byte_scan {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;

// Eight bytes at p, the first in the lowest bits.
inline uint64_t LoadWord(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

// 0x80 in exactly the bytes of `w` that equal `c`.
inline uint64_t BytesEqual(uint64_t w, char c) {
  uint64_t y = w ^ (kOnes * static_cast<unsigned char>(c));
  return ~(((y & kLow7) + kLow7) | y | kLow7);
}

}  // namespace byte_scan

// 0x80 in the bytes of the word at `p` that are TAB, CR, LF or NUL. A text
// scanned this way must end with a NUL followed by kScanPadding readable bytes.
inline uint64_t SplitMask(const char* p) {
  using namespace byte_scan;
  uint64_t w = LoadWord(p);
  return BytesEqual(w, '\t') | BytesEqual(w, '\r') | BytesEqual(w, '\n') | BytesEqual(w, '\0');
}

inline bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Length of the line terminator at p (CR LF counts as one).
inline std::size_t TerminatorLength(const char* p) {
  return (p[0] == '\r' && p[1] == '\n') ? 2 : 1;
}

// Occurrences of byte `c` in [p, end).
int64_t CountByte(const char* p, const char* end, char c);

// Line terminators in [p, end): every LF, and every CR not followed by an LF
// (so CR LF counts once).
int64_t CountLineEnds(const char* p, const char* end);

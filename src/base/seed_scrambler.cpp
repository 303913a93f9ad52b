/*
 * Scrambles text in 4-byte groups keyed by the four bytes of a 32-bit seed and escapes the result
 * so the listed bytes never appear. SeedScramble writes a chaining header, then one group per 4
 * input bytes through Forward and Put. SeedUnscramble strips the escapes with Unescape, then
 * undoes each group with Backward. Only the first byte of each group carries the chain.
 */
#include "base/seed_scrambler.h"

#include <cstdlib>
#include <cstring>

#include "base/os_random.h"
#include "base/settings.h"

namespace {
constexpr unsigned char kEscape = 0xE3;
// Escaped bytes and their codes (the escape byte itself is written twice).
constexpr unsigned char kEscaped[] = {0x00, 0x09, 0x0A, 0x0D, 0x21, 0x22, 0x2C, 0x44, kEscape};
constexpr unsigned char kCodes[] = {'0', '1', '2', '3', '4', '5', '6', '7', kEscape};
constexpr int kEscapedCount = sizeof kEscaped;
// Starting chaining value of a repeatable scramble.
constexpr unsigned char kFixedChain[4] = {0x6D, 0xA1, 0x3E, 0xC5};

struct SeedBytes {
  unsigned char s0, s1, s2, s3;
  // Seed 0x11223344 gives s0=0x44, s1=0x33, s2=0x22, s3=0x11.
  explicit SeedBytes(std::uint32_t seed)
      : s0(seed & 0xFF), s1((seed >> 8) & 0xFF), s2((seed >> 16) & 0xFF), s3(seed >> 24) {}
};

// ((p xor a) + b) xor c, minus d, on bytes; and its inverse.
unsigned char Forward(unsigned char p, unsigned char a, unsigned char b, unsigned char c,
                      unsigned char d) {
  return static_cast<unsigned char>(((static_cast<unsigned char>((p ^ a) + b)) ^ c) - d);
}
// Undoes Forward step by step in reverse, all mod 256: with a=1, b=2, c=4, d=8, Forward maps 0x10
// to 0x0F and Backward maps 0x0F back to 0x10.
unsigned char Backward(unsigned char q, unsigned char a, unsigned char b, unsigned char c,
                       unsigned char d) {
  return static_cast<unsigned char>((static_cast<unsigned char>((q + d) ^ c) - b) ^ a);
}

void Put(std::string* out, unsigned char c) {
  for (int i = 0; i < kEscapedCount; ++i) {
    if (kEscaped[i] == c) {
      out->push_back(static_cast<char>(kEscape));
      out->push_back(static_cast<char>(kCodes[i]));
      return;
    }
  }
  out->push_back(static_cast<char>(c));
}

std::string Unescape(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c != kEscape) {
      bytes.push_back(static_cast<char>(c));
      continue;
    }
    // An escape as the final byte, or one followed by an unknown code, ends decoding there; the
    // bytes before it are kept.
    if (++i == text.size()) break;
    int found = -1;
    for (int k = 0; k < kEscapedCount && found < 0; ++k) {
      if (kCodes[k] == static_cast<unsigned char>(text[i])) found = k;
    }
    if (found < 0) break;
    bytes.push_back(static_cast<char>(kEscaped[found]));
  }
  return bytes;
}
}  // namespace

std::string SeedScramble(std::string_view text, std::uint32_t seed, bool randomChain) {
  SeedBytes s(seed);
  unsigned char chain[4];
  if (randomChain) {
    OsRandomBytes(chain, sizeof chain);
  } else {
    std::memcpy(chain, kFixedChain, sizeof chain);
  }
  // Only the header's first byte goes through Forward; the first group's first byte is XORed with
  // that value.
  chain[0] = Forward(chain[0], s.s3, s.s1, s.s0, s.s2);
  std::string out;
  out.reserve(4 + text.size() * 2);
  for (unsigned char c : chain) Put(&out, c);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    unsigned char p[4] = {0, 0, 0, 0};
    // A short tail is zero-padded: 5 bytes of text make two groups, 8 bytes before escaping, plus
    // the header.
    std::memcpy(p, text.data() + at, text.size() - at < 4 ? text.size() - at : 4);
    chain[0] = Forward(p[0] ^ chain[0], s.s3, s.s1, s.s0, s.s2);
    chain[1] = Forward(p[1], s.s2, s.s0, s.s1, s.s3);
    chain[2] = Forward(p[2], s.s1, s.s3, s.s2, s.s0);
    chain[3] = Forward(p[3], s.s0, s.s2, s.s3, s.s1);
    for (unsigned char c : chain) Put(&out, c);
  }
  return out;
}

std::string SeedUnscramble(std::string_view text, std::uint32_t seed) {
  SeedBytes s(seed);
  std::string bytes = Unescape(text);
  std::string plain;
  if (bytes.size() < 4) return plain;
  auto chain0 = static_cast<unsigned char>(bytes[0]);
  plain.reserve(bytes.size());
  // A trailing piece shorter than 4 bytes is ignored; each group's first byte, as scrambled,
  // chains into the next group.
  for (std::size_t at = 4; at + 4 <= bytes.size(); at += 4) {
    const auto* c = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    plain.push_back(static_cast<char>(Backward(c[0], s.s3, s.s1, s.s0, s.s2) ^ chain0));
    plain.push_back(static_cast<char>(Backward(c[1], s.s2, s.s0, s.s1, s.s3)));
    plain.push_back(static_cast<char>(Backward(c[2], s.s1, s.s3, s.s2, s.s0)));
    plain.push_back(static_cast<char>(Backward(c[3], s.s0, s.s2, s.s3, s.s1)));
    chain0 = c[0];
  }
  // Drops the zero padding, and with it anything after a zero byte in the text.
  plain.resize(std::strlen(plain.c_str()));
  return plain;
}

std::uint32_t SeedFromText(std::string_view text) {
  std::string copy(text);
  const char* digits = copy.c_str() + (copy[0] == '-' ? 1 : 0);
  if (*digits >= '0' && *digits <= '9') {
    // A leading minus wraps: "-1" gives 0xFFFFFFFF. Leading spaces fail the digit test and take
    // the byte path.
    return static_cast<std::uint32_t>(std::strtoll(copy.c_str(), nullptr, 10));
  }
  std::uint64_t raw = 0;
  std::memcpy(&raw, copy.data(), copy.size() < 8 ? copy.size() : 8);
  return static_cast<std::uint32_t>(raw);
}

std::uint32_t ScramblerDefaultSeed() {
  std::string_view setting = PrefTextValue(PrefText::ScramblerSeed);
  return setting.empty() ? kScramblerDefaultSeed : SeedFromText(setting);
}

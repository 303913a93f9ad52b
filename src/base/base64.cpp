/*
 * Converts bytes to base64 text and back: encoding packs up to three bytes into a 24-bit group and
 * writes four characters from kAlphabet, while decoding looks characters up in kSextets, built at
 * compile time, and emits a byte whenever eight bits have gathered.
 */
#include "base/base64.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each byte as an alphabet character, or -1.
constexpr std::array<std::int8_t, 256> MakeSextets() {
  std::array<std::int8_t, 256> table{};
  // Every byte outside the alphabet stays -1, the terminating zero included, and a -1 is what ends
  // a decode.
  for (auto& v : table) v = -1;
  for (int i = 0; i < 64; ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}
constexpr std::array<std::int8_t, 256> kSextets = MakeSextets();

int Sextet(char c) { return kSextets[static_cast<unsigned char>(c)]; }
}  // namespace

std::string Base64Encode(std::string_view bytes, bool emailFormat) {
  std::size_t chars = (bytes.size() + 2) / 3 * 4;
  // Breaks go only between lines: 57 bytes give 76 characters, and (76 - 1) / 72 = 1 break.
  std::size_t breaks = emailFormat && chars > 0 ? (chars - 1) / kBase64EmailLine : 0;
  std::string text(chars + 2 * breaks, '\0');
  char* out = text.data();
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  std::size_t lineLeft = kBase64EmailLine;
  while (left > 0) {
    // The check runs before each group and 72 is a multiple of 4, so lineLeft reaches exactly 0
    // and no break follows the last line.
    if (breaks > 0 && lineLeft == 0) {
      *out++ = '\r';
      *out++ = '\n';
      lineLeft = kBase64EmailLine;
    }
    std::uint32_t group = std::uint32_t{p[0]} << 16;
    if (left > 1) group |= std::uint32_t{p[1]} << 8;
    if (left > 2) group |= p[2];
    out[0] = kAlphabet[(group >> 18) & 63];
    out[1] = kAlphabet[(group >> 12) & 63];
    out[2] = left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
    out[3] = left > 2 ? kAlphabet[group & 63] : '=';
    out += 4;
    lineLeft -= 4;
    std::size_t used = left < 3 ? left : 3;
    p += used;
    left -= used;
  }
  return text;
}

std::size_t Base64Decode(const char* text, char* out, std::size_t limit) {
  while (*text == ' ' || *text == '\t') ++text;
  std::size_t written = 0;
  unsigned int bits = 0;
  int bitCount = 0;
  for (int v; written < limit && (v = Sextet(*text)) >= 0; ++text) {
    // For example "TWE" gives "Ma": 19 and 22 make 12 bits, so the byte 77 is taken with 4 bits
    // left; adding 4 makes 10 bits, so the byte 97 is taken.
    bits = (bits << 6) | static_cast<unsigned int>(v);
    bitCount += 6;
    if (bitCount >= 8) {
      bitCount -= 8;
      out[written++] = static_cast<char>((bits >> bitCount) & 0xFF);
    }
  }
  out[written] = '\0';
  return written;
}

std::string Base64Decode(std::string_view text) {
  std::string source(text.substr(0, text.find('\0')));
  std::string bytes(source.size() / 4 * 3 + 3, '\0');
  bytes.resize(Base64Decode(source.c_str(), bytes.data(), bytes.size() - 1));
  return bytes;
}

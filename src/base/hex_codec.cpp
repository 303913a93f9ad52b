/*
 * Turns bytes into hex text and back: encoding indexes a digit table with each byte's high and low
 * nibble, and decoding joins each pair of digit values as high times 16 plus low.
 */
#include "base/hex_codec.h"

#include <cctype>

namespace {
int Nibble(char c) {
  if (c > '9') return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
  return c - '0';
}
}  // namespace

std::string HexEncode(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(bytes.size() * 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    // For example, byte 0xA7 indexes the table with 10 and then 7, giving "a7".
    text[2 * i] = kDigits[c >> 4];
    text[2 * i + 1] = kDigits[c & 0xF];
  }
  return text;
}

std::string HexDecode(std::string_view text) {
  std::string bytes(text.size() / 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(Nibble(text[2 * i]) * 16 + Nibble(text[2 * i + 1]));
  }
  return bytes;
}

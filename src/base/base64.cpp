#include "base/base64.h"

namespace {
// Value of a Base64 alphabet character, or -1.
int Sextet(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::size_t Base64Decode(const char* text, char* out, std::size_t limit) {
  while (*text == ' ' || *text == '\t') ++text;
  std::size_t written = 0;
  unsigned int bits = 0;
  int bitCount = 0;
  for (int v; written < limit && (v = Sextet(static_cast<unsigned char>(*text))) >= 0; ++text) {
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

/*
 * Encrypts and decrypts setting texts under an eight-byte key with a block cipher of eight
 * 16-round Feistel-style passes over 8-byte blocks. Encryption prefixes a two-byte header, pads
 * with NULs to a multiple of eight, keys each later block with the message key xor the previous
 * cipher block, and percent-escapes bytes that would break a quoted or delimited field. Decryption
 * undoes the escapes, drops a trailing partial block, and cuts the result at its first NUL. The
 * round function reads permuted S-function tables built once for the process.
 */
#include "base/text_cipher.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "base/os_random.h"
#include "base/settings.h"

namespace {
using Block = std::array<unsigned char, 8>;

// Generator polynomials of the sixteen S-function rows; every row raises to
// the power 31 in GF(2^8).
constexpr int kSfnGenerator[16] = {375, 379, 391, 395, 397, 415, 419, 425,
                                   433, 445, 451, 463, 471, 477, 487, 499};
// Output bit 31 - o of the permutation is input bit kPermutation[o].
constexpr int kPermutation[32] = {31, 23, 15, 7, 30, 22, 14, 6, 29, 21, 13, 5, 28, 20, 12, 4,
                                  27, 19, 11, 3, 26, 18, 10, 2, 25, 17, 9,  1, 24, 16, 8,  0};

// Shift-and-add in GF(2^8): each set bit of b xors the current a into the product; a is doubled
// and, on reaching bit 8, xored with the generator, whose bit 8 is set, so a stays below 256.
int Mult8(int a, int b, int generator) {
  int product = 0;
  while (b != 0) {
    if (b & 1) product ^= a;
    a <<= 1;
    if (a >= 256) a ^= generator;
    b >>= 1;
  }
  return product;
}

// Square-and-multiply: exponent 31 is binary 11111, so result collects base, base^2, base^4,
// base^8 and base^16.
int Exp8(int base, int exponent, int generator) {
  if (base == 0) return 0;
  int accum = base;
  int result = 1;
  while (exponent != 0) {
    if (exponent & 1) result = Mult8(result, accum, generator);
    exponent >>= 1;
    accum = Mult8(accum, accum, generator);
  }
  return result;
}

// The S-function of a 12-bit window: the outer four bits pick the row, the
// middle eight the value raised in that row's field.
int SFunction(int window) {
  // Bits 11-10 and 1-0 form the row: window 0xC03 gives row 15 and column 0.
  int row = ((window >> 8) & 0xC) | (window & 0x3);
  int column = (window >> 2) & 0xFF;
  // Row 15 gives (255^255)=0, so base equals the column; row 0 gives base = column - 1 modulo 256.
  int base = (column + ((row * 17) ^ 0xFF)) & 0xFF;
  return Exp8(base, 31, kSfnGenerator[row]);
}

std::uint32_t Permute(std::uint32_t in) {
  std::uint32_t out = 0;
  for (int o = 0; o < 32; ++o) {
    // For o = 0 input bit 31 lands on output bit 31; for o = 1 input bit 23 lands on output bit
    // 30.
    if ((in >> kPermutation[o]) & 1) out |= 0x80000000u >> o;
  }
  return out;
}

// The permutation is linear in the bits, so the S-function of each window can
// be permuted ahead of time: f is then four lookups and three xors.
struct FTables {
  std::uint32_t window[4][4096];
  FTables() {
    for (int w = 0; w < 4096; ++w) {
      std::uint32_t s = static_cast<std::uint32_t>(SFunction(w));
      // Each S-function value is below 256; shifting it into byte k before permuting lets table k
      // stand for window k.
      for (int k = 0; k < 4; ++k) window[k][w] = Permute(s << (8 * k));
    }
  }
};

const FTables& Tables() {
  // Function-local static: built on the first call, then shared read-only by every thread.
  static const FTables tables;
  return tables;
}

std::uint32_t F(const FTables& t, std::uint32_t r, std::uint32_t k) {
  std::uint32_t a = r ^ k;
  // Four 12-bit windows start at bits 0, 8 and 16, and the last wraps bits 24-31 with bits 0-3, so
  // neighbouring windows overlap by four bits.
  return t.window[0][a & 0xFFF] ^ t.window[1][(a >> 8) & 0xFFF] ^ t.window[2][(a >> 16) & 0xFFF] ^
         t.window[3][((a >> 24) | (a << 8)) & 0xFFF];
}

// n must be 1..31; callers pass 12 and 18.
std::uint32_t Rotl(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

std::uint32_t LoadBig(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

void StoreBig(std::uint32_t v, unsigned char* p) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

struct Subkeys {
  std::uint32_t k[16];
  // The right half is used unchanged in every group; the left rotates by 18 between groups, so
  // group 1 uses kl rotated by 18 and by 30.
  explicit Subkeys(const unsigned char* key) {
    std::uint32_t kl = LoadBig(key);
    std::uint32_t kr = LoadBig(key + 4);
    for (int g = 0; g < 4; ++g) {
      k[4 * g] = kl;
      k[4 * g + 1] = Rotl(kl, 12);
      k[4 * g + 2] = kr;
      k[4 * g + 3] = kr;
      kl = Rotl(kl, 18);
    }
  }
};

void EncryptBlock(const FTables& t, const Subkeys& sk, unsigned char* b) {
  std::uint32_t l = LoadBig(b);
  std::uint32_t r = LoadBig(b + 4);
  // Each pass is two half-rounds; the halves come out swapped, which DecryptBlock reads back in
  // that order.
  for (int i = 0; i < 8; ++i) {
    l ^= F(t, r, sk.k[2 * i]);
    r ^= F(t, l, sk.k[2 * i + 1]);
  }
  StoreBig(r, b);
  StoreBig(l, b + 4);
}

void DecryptBlock(const FTables& t, const Subkeys& sk, unsigned char* b) {
  std::uint32_t r = LoadBig(b);
  std::uint32_t l = LoadBig(b + 4);
  // Runs the half-rounds in reverse with the same subkeys.
  for (int i = 7; i >= 0; --i) {
    r ^= F(t, l, sk.k[2 * i + 1]);
    l ^= F(t, r, sk.k[2 * i]);
  }
  StoreBig(l, b);
  StoreBig(r, b + 4);
}

// The key of a block after the first: the message key xor the previous
// cipher block.
Block ChainedKey(const unsigned char (&key)[8], const unsigned char* previous) {
  Block chained;
  for (int i = 0; i < 8; ++i) chained[i] = key[i] ^ previous[i];
  return chained;
}

bool MustEscape(unsigned char c) {
  // Keeps NUL, tab, line breaks, quote and comma out of the cipher text, and escapes '%' so a
  // literal never reads as an escape.
  switch (c) {
    case 0x00:
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0D:
    case '"':
    case '%':
    case ',':
      return true;
    default:
      return false;
  }
}

int EscapeDigit(char c) {
  // Lower-case or other characters count as 0; encryption writes only upper-case digits.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

std::string Unescape(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' followed by fewer than two characters is kept literally.
    if (text[i] == '%' && i + 2 < text.size()) {
      bytes.push_back(static_cast<char>(EscapeDigit(text[i + 1]) * 16 + EscapeDigit(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  return bytes;
}

}  // namespace

std::string TextCipherEncrypt(std::string_view text, const unsigned char (&key)[8],
                              bool randomHeader) {
  // Empty text gives empty cipher text, without a header.
  if (text.empty()) return std::string();
  // The header is 16 random bits or the length modulo 65536, stored high byte first.
  std::size_t header = randomHeader ? (OsRandom32() & 0xFFFF) : (text.size() & 0xFFFF);
  std::string plain;
  plain.reserve(text.size() + 10);
  plain.push_back(static_cast<char>(header >> 8));
  plain.push_back(static_cast<char>(header & 0xFF));
  plain.append(text);
  // Pads with NULs: 5 characters plus 2 header bytes make 7, padded to 8.
  plain.resize((plain.size() + 7) / 8 * 8, '\0');

  const FTables& tables = Tables();
  auto* bytes = reinterpret_cast<unsigned char*>(plain.data());
  std::string out;
  out.reserve(plain.size() * 2);
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (std::size_t at = 0; at < plain.size(); at += 8) {
    // Blocks are encrypted in place, so bytes + at - 8 already holds the previous cipher block.
    Subkeys sk(at == 0 ? key : ChainedKey(key, bytes + at - 8).data());
    EncryptBlock(tables, sk, bytes + at);
    for (int i = 0; i < 8; ++i) {
      unsigned char c = bytes[at + i];
      if (MustEscape(c)) {
        out.push_back('%');
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
      } else {
        out.push_back(static_cast<char>(c));
      }
    }
  }
  return out;
}

std::string TextCipherDecrypt(std::string_view text, const unsigned char (&key)[8]) {
  std::string cipher = Unescape(text);
  cipher.resize(cipher.size() / 8 * 8);
  const FTables& tables = Tables();
  auto* bytes = reinterpret_cast<unsigned char*>(cipher.data());
  Block previous{};
  for (std::size_t at = 0; at < cipher.size(); at += 8) {
    Block current;
    // Saved before decrypting in place, because the next block's key needs this cipher block.
    std::memcpy(current.data(), bytes + at, 8);
    Subkeys sk(at == 0 ? key : ChainedKey(key, previous.data()).data());
    DecryptBlock(tables, sk, bytes + at);
    previous = current;
  }
  // Drops the two header bytes; cutting at the first NUL removes the padding.
  std::string plain = cipher.size() > 2 ? cipher.substr(2) : std::string();
  plain.resize(std::strlen(plain.c_str()));
  return plain;
}

void TextCipherKeyFromText(std::string_view text, unsigned char (&key)[8]) {
  // Takes at most the first eight bytes and zero-fills the rest: "abc" becomes a, b, c and five
  // zeros.
  std::memset(key, 0, sizeof key);
  std::memcpy(key, text.data(), text.size() < 8 ? text.size() : 8);
}

void TextCipherBuiltInKey(unsigned char (&key)[8]) {
  std::string_view setting = PrefTextValue(PrefText::TextCipherKey);
  // An empty TextCipherKey setting falls back to kTextCipherDefaultKey.
  if (setting.empty()) {
    std::memcpy(key, kTextCipherDefaultKey, sizeof key);
  } else {
    TextCipherKeyFromText(setting, key);
  }
}

/*
 * Hashes and checks passwords with OpenSSL's PBKDF2-HMAC-SHA-256. MakePasswordHash draws a 16-byte
 * salt, derives 32 bytes at a fixed iteration count, and joins scheme, count, salt and hash with
 * "$". VerifyPassword splits such a text and derives again with the stored count and salt. It then
 * compares the results in constant time, so texts made with another count or hash length still
 * verify.
 */
#include "base/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kScheme = "pbkdf2-sha256";
constexpr int kIterations = 60000;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;
constexpr int kMaxIterations = 10000000;  // bounds the work a stored text can ask for

std::string ToHex(const unsigned char* bytes, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

bool FromHex(const std::string& hex, std::vector<unsigned char>* out) {
  // Empty or odd-length hex is refused. Each pair goes to strtol alone and must be consumed whole.
  if (hex.empty() || hex.size() % 2) return false;
  out->clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    char pair[3] = {hex[i], hex[i + 1], 0};
    char* end;
    long v = std::strtol(pair, &end, 16);
    if (*end) return false;
    out->push_back(static_cast<unsigned char>(v));
  }
  return true;
}

bool Derive(const char* password, const unsigned char* salt, std::size_t saltLen, int iterations,
            unsigned char* out, std::size_t outLen) {
  // The password is measured with strlen, so it ends at its first NUL.
  return PKCS5_PBKDF2_HMAC(password, static_cast<int>(std::strlen(password)), salt,
                           static_cast<int>(saltLen), iterations, EVP_sha256(),
                           static_cast<int>(outLen), out) == 1;
}

// Splits "scheme$iterations$salt$hash".
bool Parse(const char* stored, int* iterations, std::vector<unsigned char>* salt,
           std::vector<unsigned char>* hash) {
  std::string text(stored);
  std::size_t a = text.find('$');
  // Each find starts after the previous separator, and npos carries forward, so a text with fewer
  // than three "$" fails at the next check.
  std::size_t b = a == std::string::npos ? a : text.find('$', a + 1);
  std::size_t c = b == std::string::npos ? b : text.find('$', b + 1);
  // The text before the first "$" must equal the scheme name exactly.
  if (c == std::string::npos || text.compare(0, a, kScheme) != 0) return false;
  char* end;
  long n = std::strtol(text.c_str() + a + 1, &end, 10);
  // The count must reach exactly to the second "$" and lie within 1 to kMaxIterations: "60000"
  // passes, while "60k" or "0" fails.
  if (end != text.c_str() + b || n < 1 || n > kMaxIterations) return false;
  *iterations = static_cast<int>(n);
  // The hash runs to the end, so any further "$" in it makes the hex check fail.
  return FromHex(text.substr(b + 1, c - b - 1), salt) && FromHex(text.substr(c + 1), hash);
}

}  // namespace

std::string MakePasswordHash(const char* password) {
  unsigned char salt[kSaltBytes];
  unsigned char hash[kHashBytes];
  if (!password || RAND_bytes(salt, sizeof salt) != 1 ||
      !Derive(password, salt, sizeof salt, kIterations, hash, sizeof hash)) {
    return "";
  }
  return std::string(kScheme) + "$" + std::to_string(kIterations) + "$" + ToHex(salt, sizeof salt) +
         "$" + ToHex(hash, sizeof hash);
}

bool VerifyPassword(const char* password, const char* stored) {
  int iterations;
  std::vector<unsigned char> salt, expected;
  if (!password || !stored || !Parse(stored, &iterations, &salt, &expected)) return false;
  // The derived length follows the stored hash, so the whole stored hash is compared.
  std::vector<unsigned char> actual(expected.size());
  return Derive(password, salt.data(), salt.size(), iterations, actual.data(), actual.size()) &&
         CRYPTO_memcmp(actual.data(), expected.data(), expected.size()) == 0;
}

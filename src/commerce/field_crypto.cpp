/*
 * Frames sensitive field text as the marker, a key prefix, a dash and the escaped output of a
 * caller-installed cipher, and undoes that framing on read. The installed cipher lives in two
 * process-wide atomic pointers, while a FieldCrypto keeps the cipher it is given and picks its
 * encrypting key once, at construction, from the rows it owns. Decryption looks keys up by prefix
 * among every row, active or not, so texts written under a key that is no longer active still read
 * back.
 */
#include "commerce/field_crypto.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace {

// Key text is cut to 8 bytes or padded with zeros to 8: "abc" gives a, b, c and five zero bytes.
void KeyBytes(const std::string& text, unsigned char (&key)[8]) {
  std::memset(key, 0, sizeof key);
  std::memcpy(key, text.data(), std::min(text.size(), sizeof key));
}

bool KeptAsIs(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
         c == '.' || c == '/' || c == '_';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::atomic<decltype(TextCipher::encrypt)> theEncrypt{nullptr};
std::atomic<decltype(TextCipher::decrypt)> theDecrypt{nullptr};

}  // namespace

void InstallTextCipher(const TextCipher& cipher) {
  theEncrypt.store(cipher.encrypt);
  theDecrypt.store(cipher.decrypt);
}

TextCipher InstalledTextCipher() { return TextCipher{theEncrypt.load(), theDecrypt.load()}; }

FieldCrypto::FieldCrypto(std::vector<FieldKey> keys, TextCipher cipher)
    : keys_(std::move(keys)), cipher_(cipher) {
  // Without both cipher functions no key is chosen, so CanEncrypt() stays false and Encrypt
  // returns its input unchanged.
  if (!cipher_.encrypt || !cipher_.decrypt) return;
  for (const FieldKey& k : keys_) {
    if (k.active) {
      active_ = &k;
      break;
    }
  }
}

const FieldKey* FieldCrypto::Find(std::string_view prefix) const {
  for (const FieldKey& k : keys_) {
    if (k.prefix == prefix) return &k;
  }
  return nullptr;
}

std::string FieldCrypto::Encrypt(std::string_view plain) const {
  if (plain.empty() || !active_) return std::string(plain);
  unsigned char key[8];
  KeyBytes(active_->key, key);
  std::string out(kMarker);
  out += active_->prefix.substr(0, kMaxPrefix);
  out += '-';
  // Escaping leaves only letters, digits, "-./_" and "%", so the stored field holds no TAB or line
  // break and fits a TAB-separated file line.
  out += EscapeFieldText(cipher_.encrypt(plain, key, true));
  return out;
}

std::string FieldCrypto::Decrypt(std::string_view stored) const {
  if (!cipher_.decrypt || stored.substr(0, kMarker.size()) != kMarker) return std::string(stored);
  std::string_view rest = stored.substr(kMarker.size());
  std::size_t dash = rest.find('-');
  // The dash must come within the first kMaxPrefix + 1 characters, since Encrypt never writes a
  // longer prefix.
  if (dash == std::string_view::npos || dash > kMaxPrefix) return std::string(stored);
  const FieldKey* k = Find(rest.substr(0, dash));
  if (!k) return std::string(stored);
  unsigned char key[8];
  KeyBytes(k->key, key);
  return cipher_.decrypt(UnescapeFieldText(rest.substr(dash + 1)), key);
}

std::string EscapeFieldText(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (KeptAsIs(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string UnescapeFieldText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    int hi, lo;
    if (text[i] == '%' && i + 2 < text.size() && (hi = HexValue(text[i + 1])) >= 0 &&
        (lo = HexValue(text[i + 2])) >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

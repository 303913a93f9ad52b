// The low-level Blowfish calls are deprecated in OpenSSL 3 but remain the
// only interface without loading the legacy provider.
#define OPENSSL_API_COMPAT 0x10100000L

#include "base/blowfish.h"

#include <openssl/blowfish.h>
#include <openssl/crypto.h>

namespace {
std::string Run(std::string padded, std::string_view key, int mode) {
  // Rounds up to whole 8-byte blocks with zero bytes, so a 9-byte text becomes 16 bytes.
  padded.resize((padded.size() + 7) / 8 * 8, '\0');
  BF_KEY schedule;
  // Keys longer than kBlowfishMaxKey bytes are cut, and the rest of the key is ignored.
  int keyLength = static_cast<int>(key.size() < kBlowfishMaxKey ? key.size() : kBlowfishMaxKey);
  BF_set_key(&schedule, keyLength, reinterpret_cast<const unsigned char*>(key.data()));
  auto* bytes = reinterpret_cast<unsigned char*>(padded.data());
  for (std::size_t at = 0; at < padded.size(); at += 8) {
    BF_ecb_encrypt(bytes + at, bytes + at, &schedule, mode);
  }
  // Wipes the key schedule from the stack before returning.
  OPENSSL_cleanse(&schedule, sizeof schedule);
  return padded;
}
}  // namespace

std::string BlowfishEncrypt(std::string_view text, std::string_view key) {
  std::string plain(text);
  // The added zero byte marks the text's end after decryption, so an 8-byte text takes two blocks.
  plain.push_back('\0');
  return Run(std::move(plain), key, BF_ENCRYPT);
}

std::string BlowfishDecrypt(std::string_view bytes, std::string_view key) {
  return Run(std::string(bytes), key, BF_DECRYPT);
}

// Encryption of sensitive order fields: the keys of "VNTX_OFS.db" and the
// framing "_VNTX_OFS_" prefix "-" cipher-text, where the cipher text is the
// text cipher's output escaped once more (letters, digits and "-./_" kept,
// other bytes as "%XX"). The cipher itself is supplied by the caller, so this
// unit depends on no particular implementation of it. Immutable after
// construction; safe to share between threads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The engine's text cipher: encrypt (text, 8-byte key, random header) and
// decrypt (text, 8-byte key).
struct TextCipher {
  std::string (*encrypt)(std::string_view text, const unsigned char (&key)[8], bool randomHeader);
  std::string (*decrypt)(std::string_view text, const unsigned char (&key)[8]);
};

// The engine's cipher, installed once at start-up (the pointers are atomic).
// Until then InstalledTextCipher() answers null pointers and nothing is
// encrypted.
void InstallTextCipher(const TextCipher& cipher);
TextCipher InstalledTextCipher();

// One row of the key table.
struct FieldKey {
  std::string prefix;  // names the key inside encrypted texts (at most 8 characters)
  std::string key;     // key text; its first 8 bytes are used, zero-padded
  bool active;         // usable for encrypting
};

class FieldCrypto {
 public:
  static constexpr std::string_view kMarker = "_VNTX_OFS_";
  static constexpr std::size_t kMaxPrefix = 8;

  // Without a cipher nothing is encrypted and nothing decrypts.
  FieldCrypto() = default;
  FieldCrypto(std::vector<FieldKey> keys, TextCipher cipher);

  // Whether a key is active (fields will be encrypted).
  bool CanEncrypt() const { return active_ != nullptr; }
  // `plain` framed and encrypted with the active key; unchanged when it is
  // empty or no key is active.
  std::string Encrypt(std::string_view plain) const;
  // The plain text of a framed field; the text unchanged when it is not
  // framed or its prefix names no key.
  std::string Decrypt(std::string_view stored) const;

 private:
  const FieldKey* Find(std::string_view prefix) const;

  std::vector<FieldKey> keys_;        // in table order
  TextCipher cipher_{};               // both null when absent
  const FieldKey* active_ = nullptr;  // first active row, points into keys_
};

// Letters, digits and "-./_" as they are; every other byte as "%" and two
// upper-case hexadecimal digits.
std::string EscapeFieldText(std::string_view text);
// Undoes EscapeFieldText.
std::string UnescapeFieldText(std::string_view text);

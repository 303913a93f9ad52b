// The decoders of the encryption tags take any text a page sends them:
// Base64, hex, the text cipher and the seed scrambler must decode it within
// bounds, and every encoder's output must decode back to its input.
#include <cstring>
#include <string>

#include "base/base64.h"
#include "base/hex_codec.h"
#include "base/seed_scrambler.h"
#include "base/text_cipher.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string text = InputText(data, size);
  const unsigned char key[8] = {'f', 'u', 'z', 'z', 'k', 'e', 'y', 0};
  std::uint32_t seed =
      size >= 4 ? data[0] | data[1] << 8 | data[2] << 16 | std::uint32_t{data[3]} << 24 : 7;

  Sink(SeedFromText(text));

  // Decoding arbitrary input: within bounds, and a cipher decryption never
  // gives more than the whole blocks it was handed.
  if (HexDecode(bytes).size() != bytes.size() / 2) __builtin_trap();
  if (Base64Decode(bytes).size() > bytes.size() * 3 / 4 + 2) __builtin_trap();
  char limited[5];
  if (Base64Decode(text.c_str(), limited, 4) > 4) __builtin_trap();
  if (TextCipherDecrypt(bytes, key).size() > bytes.size()) __builtin_trap();
  if (SeedUnscramble(bytes, seed).size() > bytes.size()) __builtin_trap();

  // Round trips: hex keeps every byte; the cipher and the scrambler give the
  // text up to its first zero byte.
  if (HexDecode(HexEncode(bytes)) != bytes) __builtin_trap();
  for (bool email : {false, true}) {
    std::string encoded = Base64Encode(bytes, email);
    // Decoding stops at a line break: the e-mail form decodes line by line.
    std::string decoded;
    std::size_t line = email ? kBase64EmailLine : encoded.size();
    for (std::size_t at = 0; at <= encoded.size(); at += line + 2) {
      decoded += Base64Decode(encoded.substr(at, line));
    }
    if (decoded != bytes) __builtin_trap();
  }
  for (bool random : {false, true}) {
    if (TextCipherDecrypt(TextCipherEncrypt(text, key, random), key) != text) __builtin_trap();
    std::string scrambled = SeedScramble(text, seed, random);
    if (scrambled.find_first_of(std::string("\t\n\r!\",D\0", 8)) != std::string::npos)
      __builtin_trap();
    if (SeedUnscramble(scrambled, seed) != text) __builtin_trap();
  }
  std::string cipher = TextCipherEncrypt(bytes, key, false);
  if (cipher.find_first_of(std::string(",\"\t\r\n\v\0", 7)) != std::string::npos) __builtin_trap();
  return 0;
}

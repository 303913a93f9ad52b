/*
 * Checks the text cipher. Every sample body must round-trip under both header kinds. Encrypted
 * output must hold no comma, quote, tab, CR, LF, vertical tab or NUL. Fixed known answers must
 * decode and, with the length header, re-encrypt byte for byte. The remaining tests cover empty
 * and too-short input, how the two header kinds behave, a wrong key, the form of percent escapes,
 * and how the built-in key comes from the TextCipherKey setting with a default.
 */
#include "base/text_cipher.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "../support/scoped_prefs.h"
#include "base/hex_codec.h"

namespace {
// Eight key bytes with the last two zero, the same layout TextCipherBuiltInKey gives a short
// setting such as "abc", whose unused bytes are NUL.
const unsigned char kKey[8] = {'s', 'e', 'c', 'r', 'e', 't', 0, 0};

// Indexes 0 to 3 pick a single byte, a seven-byte text, raw binary with high bytes, and text full
// of CSV-hostile punctuation; any other index gives 5003 bytes spanning many blocks.
std::string Bodies(int i) {
  switch (i) {
    case 0:
      return "a";
    case 1:
      return "exactly";  // header + 6 bytes: one block
    case 2:
      return std::string("bin\x01\x02\xff\x80\x7f", 8);
    case 3:
      return "commas, \"quotes\", 100% and\ttabs\r\n";
    default:
      return std::string(5000, 'x') + "end";
  }
}

TEST(TextCipherTest, RoundTripsBodiesWithBothHeaders) {
  for (int i = 0; i < 5; ++i) {
    // false asks for the length header, which a later test shows is deterministic; true asks for
    // the random header.
    for (bool random : {false, true}) {
      std::string body = Bodies(i);
      std::string cipher = TextCipherEncrypt(body, kKey, random);
      EXPECT_EQ(TextCipherDecrypt(cipher, kKey), body) << i << random;
      // The forbidden set is built with an explicit length of 7 because a plain literal would stop
      // at the embedded NUL and leave NUL out of the check.
      EXPECT_EQ(cipher.find_first_of(std::string(",\"\t\r\n\v\0", 7)), std::string::npos) << i;
    }
  }
}

// Stored orders and cookies hold these bytes: a change to the cipher that
// round-trips still makes them unreadable. Known answers of the landed
// cipher (length header), and a random-header text it wrote.
TEST(TextCipherTest, KnownAnswers) {
  struct Case {
    const unsigned char (*key)[8];
    std::string text;
    const char* hex;
  } cases[] = {
      {&kKey, "a", "a05949b8957105bd"},
      {&kKey, "exactly", "2859123d5c9a1837a364b1a11a5169ec"},
      {&kKey, std::string("bin\x01\x02\xff\x80\x7f", 8), "193c47d03c25303999bf694d0cf8e0b0dec9"},
      {&kKey, "4111 1111 1111 1111", "9ffe7e8116253232341a8ce56f39f414e84a597fa1d14ad0a395"},
      {&kKey, "commas, \"quotes\", 100% and\ttabs\r\n",
       "a5531bdfc1187dbcb4e7d53c86881090288c26cb540e31ccebf6cdce40325551cf339b76ededbfe9"},
      {&kTextCipherDefaultKey, "a", "6cf629a35482f19a"},
      {&kTextCipherDefaultKey, "4111 1111 1111 1111",
       "56ea1339705f7a39ff99e25cd90c8aae4b50f21de537f3c1"},
  };
  for (const Case& c : cases) {
    // The length header makes encryption reproducible, so both directions are checked against the
    // same stored hex.
    EXPECT_EQ(HexEncode(TextCipherEncrypt(c.text, *c.key, false)), c.hex) << c.text;
    EXPECT_EQ(TextCipherDecrypt(HexDecode(c.hex), *c.key), c.text) << c.hex;
  }
  // Only decryption can be checked for a random-header text, since encrypting again would draw a
  // different header.
  EXPECT_EQ(TextCipherDecrypt(HexDecode("c9e6e523afd1bec76ea19f8d14d7d018"), kKey),
            "attack at dawn");
}

TEST(TextCipherTest, EmptyTextGivesEmptyOutput) {
  EXPECT_EQ(TextCipherEncrypt("", kKey, true), "");
  EXPECT_EQ(TextCipherDecrypt("", kKey), "");
  // A five-byte input that cannot be a whole cipher text decrypts to an empty string rather than
  // to garbage.
  EXPECT_EQ(TextCipherDecrypt("short", kKey), "");
}

TEST(TextCipherTest, LengthHeaderIsStableAndRandomHeaderVaries) {
  EXPECT_EQ(TextCipherEncrypt("same text", kKey, false),
            TextCipherEncrypt("same text", kKey, false));
  // 16 random bits: 20 draws all equal would be a broken source.
  std::string first = TextCipherEncrypt("same text", kKey, true);
  // The loop stops at the first output that differs from the first draw, trying at most 20 more.
  bool differs = false;
  for (int i = 0; i < 20 && !differs; ++i)
    differs = TextCipherEncrypt("same text", kKey, true) != first;
  EXPECT_TRUE(differs);
}

TEST(TextCipherTest, WrongKeyDoesNotRestoreText) {
  unsigned char other[8] = {'s', 'e', 'c', 'r', 'e', 'u', 0, 0};
  std::string cipher = TextCipherEncrypt("attack at dawn, quietly", kKey, false);
  EXPECT_NE(TextCipherDecrypt(cipher, other), "attack at dawn, quietly");
}

TEST(TextCipherTest, EscapesFollowTheFormat) {
  // Every escape is "%" and two upper-case hex digits; a text of many bodies
  // shows at least one.
  std::string all;
  // Two hundred short bodies are encrypted and concatenated so that the search below has many
  // escapes to inspect.
  for (int i = 0; i < 200; ++i) all += TextCipherEncrypt(std::to_string(i) + " body", kKey, false);
  std::size_t at = all.find('%');
  ASSERT_NE(at, std::string::npos);
  // Resuming the search at at + 3 steps over the escape's two digits.
  for (; at != std::string::npos; at = all.find('%', at + 3)) {
    // A '%' in the last two bytes would be a cut-off escape; asserting here stops before at + 1 is
    // read past the end.
    ASSERT_LT(at + 2, all.size());
    EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(all[at + 1])) &&
                !std::islower(all[at + 1]));
  }
}

TEST(TextCipherTest, BuiltInKeyIsASettingWithADefault) {
  ScopedPrefs prefs;
  unsigned char key[8];
  TextCipherBuiltInKey(key);
  EXPECT_EQ(std::string(key, key + 8),
            std::string(kTextCipherDefaultKey, kTextCipherDefaultKey + 8));
  // A setting shorter than eight bytes fills the front of the key, and the remaining five bytes
  // become zero.
  prefs.Set("TextCipherKey", "abc");
  TextCipherBuiltInKey(key);
  EXPECT_EQ(std::string(key, key + 8), std::string("abc\0\0\0\0\0", 8));
  // An empty setting falls back to the default key; only the first byte is compared.
  prefs.Set("TextCipherKey", "");
  TextCipherBuiltInKey(key);
  EXPECT_EQ(key[0], kTextCipherDefaultKey[0]);
}
}  // namespace

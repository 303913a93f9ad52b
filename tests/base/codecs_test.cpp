// Known answers and round trips of the hex, Blowfish, MD5, seed-scrambler and
// CRC-32 units.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../support/scoped_prefs.h"
#include "base/blowfish.h"
#include "base/crc32.h"
#include "base/hex_codec.h"
#include "base/md5_digest.h"
#include "base/seed_scrambler.h"

namespace {
// Each int is narrowed to char, so values such as 0xAB and 0x80 keep their bit pattern as raw
// bytes.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// The round-trip inputs are the empty string, one byte, binary bytes with an explicit length, text
// with separators and quotes, and a 3001-byte body spanning many blocks.
const std::string kBodies[] = {"",
                               "a",
                               "abc",
                               std::string("bin\x01\xff\x80", 6),
                               "commas, \"quotes\" and\ttabs\r\n",
                               std::string(3000, 'z') + "!"};

TEST(HexCodecTest, EncodesLowerCaseAndDecodesLeniently) {
  EXPECT_EQ(HexEncode(Bytes({0x00, 0xAB, 0x7f, 0x10})), "00ab7f10");
  // Decoding accepts upper-case digits even though encoding writes only lower case.
  EXPECT_EQ(HexDecode("00ab7F10"), Bytes({0x00, 0xAB, 0x7f, 0x10}));
  EXPECT_EQ(HexDecode("414"), "A");  // the lone final digit is ignored
  EXPECT_EQ(HexDecode(""), "");
  for (const std::string& body : kBodies) EXPECT_EQ(HexDecode(HexEncode(body)), body);
}

TEST(BlowfishTest, PublishedVectors) {
  // Eric Young's ECB test set: key, plain, cipher.
  struct Case {
    const char *key, *plain, *cipher;
  } cases[] = {
      {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
      {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
      {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
      {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
      {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
  };
  for (const Case& c : cases) {
    std::string key = HexDecode(c.key);
    // Decryption is checked first, on the published cipher block alone.
    std::string cipher = BlowfishDecrypt(HexDecode(c.cipher), key);
    EXPECT_EQ(HexEncode(cipher), c.plain) << c.key;
    // Encrypt appends a zero byte; the first block of an 8-byte text with its
    // terminator is that text alone.
    EXPECT_EQ(HexEncode(BlowfishEncrypt(HexDecode(c.plain), key)).substr(0, 16), c.cipher) << c.key;
  }
}

TEST(BlowfishTest, RoundTripsAndPadsShortInput) {
  for (const std::string& body : kBodies) {
    std::string cipher = BlowfishEncrypt(body, "my key");
    // The ciphertext is a whole number of 8-byte blocks and longer than the input because of the
    // appended zero byte; the empty body still gives one block.
    EXPECT_EQ(cipher.size() % 8, 0u);
    EXPECT_GT(cipher.size(), body.size());
    std::string plain = BlowfishDecrypt(cipher, "my key");
    EXPECT_EQ(plain.substr(0, body.size()), body);
    // The byte just past the body decrypts to the zero byte Encrypt appended.
    EXPECT_EQ(plain[body.size()], '\0');
  }
  // An odd byte count is padded before decryption, never read or written past.
  EXPECT_EQ(BlowfishDecrypt("abc", "k").size(), 8u);
  // A 200-byte key gives the same cipher as a 72-byte key of the same bytes, so key bytes past the
  // 72nd have no effect.
  EXPECT_EQ(BlowfishEncrypt("x", std::string(200, 'k')),
            BlowfishEncrypt("x", std::string(72, 'k')));
}

TEST(Md5DigestTest, Rfc1321Vectors) {
  // Md5Digest yields 16 raw bytes; they are viewed as chars only so they can be hex-encoded.
  EXPECT_EQ(HexEncode(std::string_view(reinterpret_cast<const char*>(Md5Digest("abc").data()), 16)),
            "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(HexEncode(std::string_view(reinterpret_cast<const char*>(Md5Digest("").data()), 16)),
            "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(SeedScramblerTest, RoundTripsAndEscapes) {
  // Every seed, including 0 and the built-in default, must round trip each body in both the fixed
  // and the random chain mode.
  for (std::uint32_t seed : {0u, 1u, 0xDEADBEEFu, kScramblerDefaultSeed}) {
    for (const std::string& body : kBodies) {
      for (bool random : {false, true}) {
        std::string scrambled = SeedScramble(body, seed, random);
        // The scrambled text may contain no tab, CR, LF, '!', double quote, comma, 'D' or NUL; the
        // explicit length 8 keeps the NUL in the set.
        EXPECT_EQ(scrambled.find_first_of(std::string("\t\n\r!\",D\0", 8)), std::string::npos);
        EXPECT_EQ(SeedUnscramble(scrambled, seed), body) << seed;
      }
    }
  }
  // With random off, the output depends only on the text and the seed.
  EXPECT_EQ(SeedScramble("same", 7, false), SeedScramble("same", 7, false));
  // Input that is not a valid scrambled form, whether one byte or three, unscrambles to an empty
  // string rather than to partial text.
  EXPECT_EQ(SeedUnscramble(std::string("\xE3", 1), 7), "");
  EXPECT_EQ(SeedUnscramble("abc", 7), "");
}

// Scrambled values are stored: the bytes of the landed scrambler (fixed
// chain) are fixed, and a random-chain text it wrote unscrambles.
TEST(SeedScramblerTest, KnownAnswers) {
  struct Case {
    std::uint32_t seed;
    std::string text;
    const char* hex;
  } cases[] = {
      {0u, "a", "6da13ec50ce330e330e330"},
      {0u, "DD!!", "6da13ec529e337e334e334"},
      {0xDEADBEEFu, "abcde", "f1a13ec536e3352728f7e3374284"},
      {0xDEADBEEFu, std::string("bin\x01\xff\x80", 6), "f1a13ec5372f14878ec44284"},
      {0xDEADBEEFu, "commas, \"quotes\" and\ttabs\r\n",
       "f1a13ec538312d33fd95eee4a39715357b2b17e6ff2714285c98e3342693535084"},
      {kScramblerDefaultSeed, "abcd", "9ca13ec54c1d76a3"},
      {kScramblerDefaultSeed, "Dear Ann, your order 1001 is on its way!",
       "9ca13ec5f1e337a0adf0407179e55fa878194db778964374"
       "ad9390e7cf5f5f78acca1a71df5e33a6dfd820a8be"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HexEncode(SeedScramble(c.text, c.seed, false)), c.hex) << c.text;
    EXPECT_EQ(SeedUnscramble(HexDecode(c.hex), c.seed), c.text) << c.hex;
  }
  EXPECT_EQ(SeedUnscramble(HexDecode("5149408096981627592de227b1e426278c2e4284"), 0xDEADBEEFu),
            "attack at dawn");
}

TEST(SeedScramblerTest, SeedFromTextAndDefaultSetting) {
  // Decimal text parses as a number, and -1 wraps to all ones.
  EXPECT_EQ(SeedFromText("1234"), 1234u);
  EXPECT_EQ(SeedFromText("-1"), 0xFFFFFFFFu);
  EXPECT_EQ(SeedFromText(""), 0u);
  // Non-numeric text packs its bytes little-endian: 'a' in the lowest byte, 'c' in the third.
  std::uint32_t little = 'a' | 'b' << 8 | 'c' << 16;
  EXPECT_EQ(SeedFromText("abc"), little);
  // With no ScramblerSeed preference, and again when it is set empty, the built-in default
  // applies; a numeric value replaces it.
  ScopedPrefs prefs;
  EXPECT_EQ(ScramblerDefaultSeed(), kScramblerDefaultSeed);
  prefs.Set("ScramblerSeed", "99");
  EXPECT_EQ(ScramblerDefaultSeed(), 99u);
  prefs.Set("ScramblerSeed", "");
  EXPECT_EQ(ScramblerDefaultSeed(), kScramblerDefaultSeed);
}

TEST(Crc32Test, KnownAnswersForTextsAndFiles) {
  Crc32Dynamic crc;
  std::uint32_t value = 1;
  // Before BuildTable the calculator refuses with kNoTable instead of computing a value.
  EXPECT_EQ(crc.StringCrc32("x", &value), Crc32Dynamic::kNoTable);
  crc.BuildTable();
  struct Case {
    std::string text;
    std::uint32_t crc;
  } cases[] = {{"123456789", 0xCBF43926u},
               {"", 0u},
               {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
               {std::string(32, '\0'), 0x190A55ADu}};
  // The cases include the empty string and thirty-two NUL bytes, so embedded zeros count as data.
  for (const Case& c : cases) {
    ASSERT_EQ(crc.StringCrc32(c.text, &value), 0);
    EXPECT_EQ(value, c.crc) << c.text;
  }
  // EngineCrc32 gives a calculator that works without an explicit BuildTable call.
  EXPECT_EQ(EngineCrc32().StringCrc32("123456789", &value), 0);
  EXPECT_EQ(value, 0xCBF43926u);

  std::string path = ::testing::TempDir() + "crc32_test.bin";
  // The empty file and the 10000-byte file must each match the string CRC of the same bytes.
  for (const std::string& body : {std::string(), std::string(10000, 'q')}) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(body.data(), 1, body.size(), file);
    std::fclose(file);
    std::uint32_t expected = 0;
    crc.StringCrc32(body, &expected);
    ASSERT_EQ(crc.FileCrc32(path.c_str(), &value), 0);
    EXPECT_EQ(value, expected);
  }
  std::remove(path.c_str());
  // A deleted file and /dev/zero, which is not a regular file, both give a nonzero code instead of
  // a value.
  EXPECT_NE(crc.FileCrc32(path.c_str(), &value), 0);
  EXPECT_NE(crc.FileCrc32("/dev/zero", &value), 0);
}
}  // namespace

#include "base/text_cipher.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "../support/scoped_prefs.h"

namespace {
const unsigned char kKey[8] = {'s', 'e', 'c', 'r', 'e', 't', 0, 0};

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
    for (bool random : {false, true}) {
      std::string body = Bodies(i);
      std::string cipher = TextCipherEncrypt(body, kKey, random);
      EXPECT_EQ(TextCipherDecrypt(cipher, kKey), body) << i << random;
      EXPECT_EQ(cipher.find_first_of(std::string(",\"\t\r\n\v\0", 7)), std::string::npos) << i;
    }
  }
}

TEST(TextCipherTest, EmptyTextGivesEmptyOutput) {
  EXPECT_EQ(TextCipherEncrypt("", kKey, true), "");
  EXPECT_EQ(TextCipherDecrypt("", kKey), "");
  EXPECT_EQ(TextCipherDecrypt("short", kKey), "");
}

TEST(TextCipherTest, LengthHeaderIsStableAndRandomHeaderVaries) {
  EXPECT_EQ(TextCipherEncrypt("same text", kKey, false),
            TextCipherEncrypt("same text", kKey, false));
  // 16 random bits: 20 draws all equal would be a broken source.
  std::string first = TextCipherEncrypt("same text", kKey, true);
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
  for (int i = 0; i < 200; ++i) all += TextCipherEncrypt(std::to_string(i) + " body", kKey, false);
  std::size_t at = all.find('%');
  ASSERT_NE(at, std::string::npos);
  for (; at != std::string::npos; at = all.find('%', at + 3)) {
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
  prefs.Set("TextCipherKey", "abc");
  TextCipherBuiltInKey(key);
  EXPECT_EQ(std::string(key, key + 8), std::string("abc\0\0\0\0\0", 8));
  prefs.Set("TextCipherKey", "");
  TextCipherBuiltInKey(key);
  EXPECT_EQ(key[0], kTextCipherDefaultKey[0]);
}
}  // namespace

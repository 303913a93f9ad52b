/*
 * Checks that DecodeBasicAuthorization accepts only the case-sensitive "Basic" scheme, splits the
 * decoded credentials at the first colon, and fills both output buffers even when it rejects the
 * value or the value is long.
 */
#include "frontend/basic_auth.h"

#include <gtest/gtest.h>

#include <string>

namespace {
struct Case {
  std::string value;
  bool accepted;
  std::string user;
  std::string password;
};

// The buffers are not initialised here, so the empty expectations for rejected values hold only if
// the decoder writes both fields on every path.
void Check(const Case& c) {
  char user[kCredentialBufferSize], password[kCredentialBufferSize];
  EXPECT_EQ(DecodeBasicAuthorization(c.value.c_str(), user, password), c.accepted) << c.value;
  EXPECT_EQ(user, c.user) << c.value;
  EXPECT_EQ(password, c.password) << c.value;
}
}  // namespace

TEST(BasicAuthorization, DecodesBasicCredentialsOnly) {
  const Case cases[] = {
      {"Basic dXNlcjpwdw==", true, "user", "pw"},
      {"Basic   dXNlcjpwdw==", true, "user", "pw"},  // blanks before the Base64
      {"Basic\tdXNlcjpwdw==", true, "user", "pw"},
      {"Basic dXNlcm9ubHk=", true, "useronly", ""},  // no colon: all user name
      {"Basic OnB3", true, "", "pw"},
      {"Basic YTpiOmM=", true, "a", "b:c"},   // split at the first colon
      {"basic dXNlcjpwdw==", false, "", ""},  // scheme is case-sensitive
      {"Bearer dXNlcjpwdw==", false, "", ""},
      {"Digest username=\"u\"", false, "", ""},
      {"", false, "", ""},
      {"Basi", false, "", ""},
  };
  for (const Case& c : cases) Check(c);
}

TEST(BasicAuthorization, NullValueGivesEmptyFields) {
  // The buffers start non-empty so the test can see that a null value clears them.
  char user[kCredentialBufferSize] = "x", password[kCredentialBufferSize] = "y";
  EXPECT_FALSE(DecodeBasicAuthorization(nullptr, user, password));
  EXPECT_STREQ(user, "");
  EXPECT_STREQ(password, "");
}

// Values longer than 99 characters are decoded whole, so a long user name
// does not eat into the password.
TEST(BasicAuthorization, LongValuesAreDecodedWholeAndCutPerField) {
  std::string longUser =
      "Basic dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1"
      "OnBwcHBwcHBwcHBwcHBwcHBwcHBw";
  Check({longUser, true, std::string(60, 'u'), std::string(20, 'p')});

  std::string xs;
  for (int i = 0; i < 100; ++i) xs += "eHh4";  // 300 x
  // The 300-character user name comes back as 255 characters while the password after it stays
  // whole, because each field is cut on its own.
  Check({"Basic " + xs + "Onl5eXl5eXl5eXk=", true, std::string(255, 'x'), std::string(10, 'y')});

  std::string huge = "Basic " + std::string(100000, 'Q');
  char user[kCredentialBufferSize], password[kCredentialBufferSize];
  EXPECT_TRUE(DecodeBasicAuthorization(huge.c_str(), user, password));
  // The expected result puts the whole decoded value in the user name, filled to one less than the
  // buffer size so the terminator still fits.
  EXPECT_EQ(std::string(user).size(), kCredentialBufferSize - 1);
}

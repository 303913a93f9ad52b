/*
 * Checks that hashing gives a salted text tagged with its scheme that never contains the password
 * and verifies only the exact password. It also checks that verification refuses empty,
 * clear-text, malformed, out-of-range or unknown-scheme stored texts and null arguments.
 */
#include "base/password_hash.h"

#include <gtest/gtest.h>

namespace {

TEST(PasswordHashTest, RoundTripAndSalting) {
  std::string a = MakePasswordHash("s3cret");
  std::string b = MakePasswordHash("s3cret");
  // rfind starting at position 0 is a prefix test: it returns 0 only when the hash text begins
  // with the scheme tag.
  ASSERT_EQ(a.rfind("pbkdf2-sha256$", 0), 0u) << a;
  EXPECT_NE(a, b);  // fresh salt each time
  EXPECT_EQ(a.find("s3cret"), std::string::npos);
  EXPECT_TRUE(VerifyPassword("s3cret", a.c_str()));
  EXPECT_TRUE(VerifyPassword("s3cret", b.c_str()));
  EXPECT_FALSE(VerifyPassword("S3cret", a.c_str()));
  EXPECT_FALSE(VerifyPassword("", a.c_str()));
}

TEST(PasswordHashTest, MalformedStoredTextMatchesNothing) {
  const char* cases[] = {
      "",
      "s3cret",  // a clear-text password is never accepted
      "pbkdf2-sha256$1$00$",
      "pbkdf2-sha256$0$00$00",
      "pbkdf2-sha256$99999999999$00$00",  // unbounded work refused
      "pbkdf2-sha256$x$00$00",
      "pbkdf2-sha256$10$0g$00",
      "md5$10$00$00",
  };
  for (const char* stored : cases) EXPECT_FALSE(VerifyPassword("s3cret", stored)) << stored;
  EXPECT_FALSE(VerifyPassword(nullptr, MakePasswordHash("x").c_str()));
  EXPECT_FALSE(VerifyPassword("x", nullptr));
}

}  // namespace

#include "frontend/log_masking.h"

#include <gtest/gtest.h>

namespace {

TEST(LogMaskingTest, PasswordParametersAreMasked) {
  struct Case {
    const char* text;
    const char* masked;
  } cases[] = {
      {"", ""},
      {"a=1&b=2", "a=1&b=2"},
      {"user=ann&password=s3cret", "user=ann&password=********"},
      {"MailAuthPassword=x%20y&DebugLevel=1", "MailAuthPassword=********&DebugLevel=1"},
      {"PASSWD=1&passphrase=2", "PASSWD=********&passphrase=********"},
      {"password", "password"},  // no value to hide
      {"a=1&&password=&b", "a=1&&password=********&b"},
      {"compass=north", "compass=********"},  // errs on the side of hiding
  };
  for (const Case& c : cases) EXPECT_EQ(MaskPasswordParameters(c.text), c.masked) << c.text;
  EXPECT_EQ(MaskPasswordParameters(nullptr), "");
}

TEST(LogMaskingTest, BasicPassword) {
  EXPECT_STREQ(MaskedPassword("pw"), "********");
  EXPECT_STREQ(MaskedPassword(""), "");
  EXPECT_STREQ(MaskedPassword(nullptr), "");
}

}  // namespace

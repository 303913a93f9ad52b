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
      // Names are matched after decoding.
      {"pa%73sword=x&pass%77ord=y&p%61ss=z",
       "pa%73sword=********&pass%77ord=********&p%61ss=********"},
      // A request URI and a referrer: the query is masked, the path kept.
      {"/p.html?user=ann&password=s3cret", "/p.html?user=ann&password=********"},
      {"http://h/a=b/p.html?pw=1&pass=2#x", "http://h/a=b/p.html?pw=1&pass=********"},
      // Cookies, alone and inside the header block.
      {"user=ann; password=s3cret; theme=dark", "user=ann; password=********; theme=dark"},
      {"HTTP_HOST:localhost\r\nHTTP_COOKIE:sid=1; Password=s3cret\r\nCONTENT_TYPE:text/plain\r\n",
       "HTTP_HOST:localhost\r\nHTTP_COOKIE:sid=1; "
       "Password=********\r\nCONTENT_TYPE:text/plain\r\n"},
      {"HTTP_HOST=localhost&HTTP_COOKIE=sid%3D7%3B%20password%3Ds3cret&CONTENT_TYPE=a",
       "HTTP_HOST=localhost&HTTP_COOKIE=sid%3D7%3B%20password%3D%2A%2A%2A%2A%2A%2A%2A%2A&CONTENT_"
       "TYPE=a"},
      // Base64 padding and header texts without pairs pass unchanged.
      {"HTTP_USER_AGENT:Mozilla/5.0 (X11; Linux)\r\nx=YWJj==",
       "HTTP_USER_AGENT:Mozilla/5.0 (X11; Linux)\r\nx=YWJj=="},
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

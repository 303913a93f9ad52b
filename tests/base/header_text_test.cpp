#include "base/header_text.h"

#include <gtest/gtest.h>

TEST(HeaderText, HeaderSafeDropsLineBreaks) {
  EXPECT_EQ(HeaderSafe("a\r\nSet-Cookie: x=1"), "aSet-Cookie: x=1");
  EXPECT_EQ(HeaderSafe(nullptr), "");
}

// The realm comes from templates and request data: nothing in it may end
// the quoted text or the header line.
TEST(HeaderText, BasicAuthChallengeKeepsTheRealmInsideItsQuotes) {
  struct Case {
    const char* realm;
    const char* shown;
  } cases[] = {
      {"Members", "Members"},
      {"a\"b", "ab"},
      {"x\\\"\r\nSet-Cookie: y=1", "xSet-Cookie: y=1"},
      {"tab\there\x7f", "tabhere"},
      {"", ""},
      {nullptr, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        BasicAuthChallenge(c.realm),
        std::string("HTTP/1.0 401 Err\r\nWWW-Authenticate: Basic realm=\"") + c.shown + "\"\r\n")
        << (c.realm ? c.realm : "null");
  }
}

/*
 * Checks card validation against a mask of accepted types parsed from text. A number passes only
 * if its type is in the mask and its Luhn sum holds. A trusted mask of IGNORE or 0 skips the check
 * entirely. Names match in any case and may be joined by '+' or spaces, while unknown names accept
 * no type. Type names are also checked for digit strings.
 */
#include "commerce/card_check.h"

#include <gtest/gtest.h>

TEST(CardCheckTest, TypesAndLuhnPerMask) {
  struct Case {
    const char* number;
    const char* mask;
    bool passes;
  } cases[] = {
      {"4111 1111 1111 1111", "", true},
      {"4111 1111 1111 1111", "ALL", true},
      {"4111 1111 1111 1111", "MC", false},
      {"4111 1111 1111 1111", "mc+visa", true},
      {"4111 1111 1111 1112", "ALL", false},  // Luhn sum broken
      {"4111-1111-1111-1112", "IGNORE", true},
      {"4111111111111112", "0", true},
      {"5500 0000 0000 0004", "MC", true},
      {"3782 822463 10005", "AMEX", true},
      {"6011 1111 1111 1117", "DISC VISA", true},
      {"3530 1113 3330 0000", "JCB", true},
      {"3852 0000 0232 37", "CB", true},
      {"3056 9309 0259 04", "DINER", true},
      {"3056 9309 0259 04", "AMEX", false},
      {"4111 1111 1111 1111", "FOO", false},  // names that accept no type
      {"4111 1111 1111 1111", "2", true},
      {"4111 1111 1111 1111", "4", false},
      {"no digits", "ALL", false},
  };
  for (const Case& c : cases) {
    // true marks the mask text as trusted, which lets IGNORE and 0 parse to the empty mask that
    // makes a broken Luhn sum still pass.
    EXPECT_EQ(CardPasses(c.number, ParseCardMask(c.mask, true)), c.passes)
        << c.number << " / " << c.mask;
  }
}

TEST(CardCheckTest, SkippingTheCheckNeedsATrustedMask) {
  EXPECT_EQ(ParseCardMask("IGNORE", true), 0);
  EXPECT_EQ(ParseCardMask("0", true), 0);
  // Untrusted, the same words fall back to every type, so the Luhn check still runs and the broken
  // number fails.
  EXPECT_EQ(ParseCardMask("IGNORE", false), card_type::kAll);
  EXPECT_EQ(ParseCardMask("0", false), card_type::kAll);
  EXPECT_FALSE(CardPasses("4111111111111112", ParseCardMask("IGNORE", false)));
}

TEST(CardCheckTest, TypeNames) {
  // CardDigits drops the spaces before the type is looked up; the other calls pass bare digits.
  EXPECT_STREQ(CardTypeName(CardTypeOf(CardDigits("4111 1111 1111 1111"))), "VISA");
  EXPECT_STREQ(CardTypeName(CardTypeOf("378282246310005")), "AMERICAN EXPRESS");
  EXPECT_STREQ(CardTypeName(CardTypeOf("30569309025904")), "DINERS");
  EXPECT_STREQ(CardTypeName(CardTypeOf("1234")), "UNKNOWN");
}

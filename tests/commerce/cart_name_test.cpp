/*
 * Checks which strings may name a cart file and the names the code creates. A plain name has 1 to
 * 63 bytes, with no slash, backslash, leading dot, control byte or NUL. New cart numbers are
 * distinct digit strings of at least 19 digits, and an order name gains a local date-time suffix
 * only when asked.
 */
#include "commerce/cart_name.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>

TEST(CartNameTest, OnlyPlainComponentsNameCarts) {
  struct Case {
    std::string name;
    bool plain;
  } cases[] = {
      {"1234", true},
      {"cart_1-a.b", true},
      {"", false},
      {"../../x", false},
      {"..", false},
      {".hidden", false},
      {"a/b", false},
      {"a\\b", false},
      {std::string("a\0b", 3), false}, {"a\nb", false}, {"tab\t", false},
      {std::string(63, '7'), true},
      {std::string(64, '7'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPlainCartName(c.name), c.plain) << c.name;
}

TEST(CartNameTest, CartNumbersAreDigitsAndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string n = NewCartNumber();
    EXPECT_EQ(n.find_first_not_of("0123456789"), std::string::npos) << n;
    // Requires at least 10 + 1 + 8 = 19 digits.
    EXPECT_GE(n.size(), 10u + 1 + 8);
    EXPECT_TRUE(IsPlainCartName(n));
    // Inserting into the set fails on a repeat, so all 200 numbers must be distinct.
    EXPECT_TRUE(seen.insert(n).second);
  }
}

TEST(CartNameTest, OrderNamesCarryTheLocalTime) {
  const char* old = getenv("TZ");
  std::string saved = old ? old : "";
  // TZ is pinned to UTC so the local time written into the name equals the time built with timegm;
  // the caller's TZ is restored at the end.
  setenv("TZ", "UTC", 1);
  tzset();
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from zero, so these fields are offset from the digits
  // expected in the name.
  t.tm_year = 109;
  t.tm_mon = 2;
  t.tm_mday = 2;
  t.tm_hour = 14;
  t.tm_min = 5;
  t.tm_sec = 9;
  std::time_t when = timegm(&t);
  EXPECT_EQ(OrderName("1234", true, when), "1234_20090302-140509");
  // With false the cart number is returned unchanged, with no suffix.
  EXPECT_EQ(OrderName("1234", false, when), "1234");
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

/*
 * Classifies card numbers with a table of rules; each rule ties a mask name, a type bit and a
 * display name to a test on the first four digits and the length. ParseCardMask turns mask text
 * into a set of these bits. CardPasses strips the number to digits, checks the type from
 * CardTypeOf against the mask, then checks the Luhn sum.
 */
#include "commerce/card_check.h"

#include <strings.h>

#include <cstdlib>

namespace {

struct CardRule {
  const char* maskName;
  long bit;
  const char* typeName;
  bool (*matches)(int prefix, std::size_t length);
};

// The rules are searched in order and the first match wins: a 14-digit number starting 35 fails
// JCB's length test and falls through to DINER.
constexpr CardRule kRules[] = {
    {"VISA", card_type::kVisa, "VISA",
     [](int p, std::size_t l) { return p >= 4000 && p <= 4999 && (l == 13 || l == 16); }},
    {"MC", card_type::kMasterCard, "MASTERCARD",
     [](int p, std::size_t l) { return p >= 5000 && p <= 5999 && l == 16; }},
    {"AMEX", card_type::kAmex, "AMERICAN EXPRESS",
     [](int p, std::size_t l) { return p >= 3700 && p <= 3799 && l == 15; }},
    {"DISC", card_type::kDiscover, "DISCOVER",
     [](int p, std::size_t l) { return p == 6011 && l == 16; }},
    {"JCB", card_type::kJcb, "JCB",
     [](int p, std::size_t l) { return p >= 3500 && p <= 3599 && l == 16; }},
    {"CB", card_type::kCarteBlanche, "CARTE BLANCH",
     [](int p, std::size_t l) { return p >= 3800 && p <= 3899 && l == 14; }},
    {"DINER", card_type::kDiners, "DINERS",
     [](int p, std::size_t l) {
       return ((p >= 3000 && p <= 3199) || (p >= 3500 && p <= 3699)) && l == 14;
     }},
};

bool LuhnValid(std::string_view digits) {
  int sum = 0;
  bool twice = false;
  // Walks from the last digit, doubling every second one; a doubled digit above 9 has its digits
  // summed, so 7 gives 14, counted as 5.
  for (auto it = digits.rbegin(); it != digits.rend(); ++it, twice = !twice) {
    int d = *it - '0';
    if (twice) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
    sum += d;
  }
  return sum % 10 == 0;
}

bool NameIs(std::string_view word, const char* name) {
  return word.size() == std::char_traits<char>::length(name) &&
         strncasecmp(word.data(), name, word.size()) == 0;
}

}  // namespace

long ParseCardMask(std::string_view text, bool trusted) {
  std::string copy(text.substr(0, 256));
  char* end = nullptr;
  long mask = std::strtol(copy.c_str(), &end, 10);
  // Only text that does not begin with a number is read as names; text with a leading number is
  // taken as that number alone.
  if (end == copy.c_str()) {
    mask = 0;
    bool any = false;
    bool ignore = false;
    std::size_t i = 0;
    while (i < copy.size()) {
      std::size_t j = copy.find_first_of("+ \t", i);
      if (j == std::string::npos) j = copy.size();
      std::string_view word(copy.data() + i, j - i);
      if (!word.empty()) {
        any = true;
        if (NameIs(word, "ALL")) mask |= card_type::kAll;
        if (NameIs(word, "IGNORE")) ignore = true;
        for (const CardRule& r : kRules) {
          if (NameIs(word, r.maskName)) mask |= r.bit;
        }
      }
      // j + 1 steps over one separator; runs of separators yield empty words, which are skipped.
      i = j + 1;
    }
    // Text holding only separators, or nothing, means all types.
    if (!any) return card_type::kAll;
    // Names that accept no type refuse every card, unless IGNORE was named.
    if (mask == 0 && !ignore) return card_type::kNone;
  }
  // An untrusted 0, from the number 0 or from IGNORE alone, widens to all types, so only a trusted
  // mask can switch the check off.
  if (mask == 0 && !trusted) return card_type::kAll;
  return mask;
}

std::string CardDigits(std::string_view number) {
  std::string digits;
  for (char c : number) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

long CardTypeOf(std::string_view digits) {
  int prefix = 0;
  // The first four digits read as a number; a shorter number gives a smaller prefix, so "41" gives
  // 41 and matches no rule.
  for (std::size_t i = 0; i < 4 && i < digits.size(); ++i) prefix = prefix * 10 + digits[i] - '0';
  for (const CardRule& r : kRules) {
    if (r.matches(prefix, digits.size())) return r.bit;
  }
  return 0;
}

const char* CardTypeName(long type) {
  for (const CardRule& r : kRules) {
    if (r.bit == type) return r.typeName;
  }
  return "UNKNOWN";
}

bool CardPasses(std::string_view number, long mask) {
  if (mask == 0) return true;
  std::string digits = CardDigits(number);
  if (digits.empty()) return false;
  // A mask holding every type bit skips the type test, so even an unknown type (0) passes;
  // otherwise the number's type bit must be in the mask.
  if ((mask & card_type::kAll) != card_type::kAll && (mask & CardTypeOf(digits)) == 0) {
    return false;
  }
  return LuhnValid(digits);
}

// Payment card checks: the card type by number prefix and length, a mask of
// accepted types, and the Luhn digit sum. Pure functions.
#pragma once

#include <string>
#include <string_view>

namespace card_type {
inline constexpr long kVisa = 2;
inline constexpr long kMasterCard = 4;
inline constexpr long kAmex = 8;
inline constexpr long kDiscover = 16;
inline constexpr long kJcb = 32;
inline constexpr long kCarteBlanche = 64;
inline constexpr long kDiners = 128;
inline constexpr long kAll = 254;
// A mask that accepts no type (names that name no type).
inline constexpr long kNone = 1;
}  // namespace card_type

// A mask of accepted card types from its text: a decimal number, or names
// ("VISA", "MC", "AMEX", "DISC", "JCB", "CB", "DINER", "ALL", "IGNORE")
// joined by "+" or blanks. Empty text means all types. The mask 0 (also
// "IGNORE") accepts every number unchecked; it is honoured only when
// `trusted` (the template set it), otherwise such a mask checks all types.
long ParseCardMask(std::string_view text, bool trusted);

// The card type bit of a number (digits only), 0 when no rule matches.
long CardTypeOf(std::string_view digits);
// "VISA", "MASTERCARD", ..., "UNKNOWN".
const char* CardTypeName(long type);
// Only the decimal digits of `number`.
std::string CardDigits(std::string_view number);
// Whether `number` passes for `mask`: type covered and Luhn sum correct.
bool CardPasses(std::string_view number, long mask);

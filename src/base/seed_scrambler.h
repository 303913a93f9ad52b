// The seed scrambler: 4-byte groups under a 32-bit seed, the first byte of
// each group chained to the previous group, escaped so that the result holds
// no NUL, tab, line break, "!", '"', "," or "D". It is obfuscation, not
// protection: a 32-bit seed is easily found.
//
// All functions are safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Scrambles `text`: a 4-byte header, then one group per 4 bytes of text (the
// last padded with zero bytes). The chaining value starts random when
// `randomChain`, else at a fixed value (so the output repeats).
std::string SeedScramble(std::string_view text, std::uint32_t seed, bool randomChain);

// Reverses SeedScramble for the same seed; an escape byte followed by an
// unknown code ends the text, and the result ends at its first zero byte.
std::string SeedUnscramble(std::string_view text, std::uint32_t seed);

// The seed a text names: its decimal number when it starts with one (after
// an optional minus sign), else its first eight bytes zero-padded as an integer
// in the machine's byte order; the low 32 bits either way.
std::uint32_t SeedFromText(std::string_view text);

// The default seed: the setting ScramblerSeed (read as SeedFromText) when it
// has a value, else kScramblerDefaultSeed.
std::uint32_t ScramblerDefaultSeed();
inline constexpr std::uint32_t kScramblerDefaultSeed = 0x2F6B91D4u;

// Blowfish in ECB mode over zero-padded 8-byte blocks, keyed with the whole
// key text. Safe on any thread (every call sets up its own key).
#pragma once

#include <string>
#include <string_view>

// Longest key Blowfish uses; longer key texts are cut to it.
inline constexpr std::size_t kBlowfishMaxKey = 72;

// Encrypts `text` followed by a zero byte, padded with zero bytes to a
// multiple of 8. `key` must not be empty.
std::string BlowfishEncrypt(std::string_view text, std::string_view key);

// Decrypts `bytes` padded with zero bytes to a multiple of 8; the result has
// the padded length. `key` must not be empty.
std::string BlowfishDecrypt(std::string_view bytes, std::string_view key);

// The engine's text cipher: a 64-bit block cipher with the LOKI91 f-function,
// chained by keying each block with the previous cipher block, and escaped so
// that the result holds no NUL, tab, line break, quote, percent sign or comma
// (it can be stored in a tab- or comma-separated field and in a cookie).
// Without a private key it is obfuscation, not protection: the built-in key
// is the same for every page of an installation.
//
// All functions are safe on any thread.
#pragma once

#include <string>
#include <string_view>

// Enciphers `text` with the 8-byte `key`; header: random 16-bit number when
// `randomHeader`, else the text's length. Empty text gives "".
std::string TextCipherEncrypt(std::string_view text, const unsigned char (&key)[8],
                              bool randomHeader);

// Undoes the escaping and the cipher; returns the plain text: the bytes of the
// whole blocks after the 2-byte header, up to the first zero byte (a trailing
// partial block is ignored).
std::string TextCipherDecrypt(std::string_view text, const unsigned char (&key)[8]);

// A key from a text: its first 8 bytes, padded with zero bytes.
void TextCipherKeyFromText(std::string_view text, unsigned char (&key)[8]);

// The engine's built-in key: the setting TextCipherKey (its first 8 bytes,
// zero-padded) when it has a value, else kTextCipherDefaultKey.
void TextCipherBuiltInKey(unsigned char (&key)[8]);
inline constexpr unsigned char kTextCipherDefaultKey[8] = {'v', 'N', 't', 'X', '#', 'k', '7', 'q'};

// Salted password hashes for the installation's users table: PBKDF2 with
// HMAC-SHA-256, stored as one text "pbkdf2-sha256$ITERATIONS$SALT$HASH"
// (salt and hash in lower-case hex).
#pragma once

#include <string>

// A new hash of `password` with a fresh random salt; empty when the system
// cannot supply random bytes.
std::string MakePasswordHash(const char* password);

// True when `password` matches the stored text (compared in constant time).
// Any malformed stored text matches nothing.
bool VerifyPassword(const char* password, const char* stored);

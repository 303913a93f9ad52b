// Decoding of an HTTP Basic authorisation header value.
#pragma once

#include <cstddef>

// Size of each output buffer of DecodeBasicAuthorization.
constexpr std::size_t kCredentialBufferSize = 256;

// When `value` is a Basic credential ("Basic" and one separator, then Base64 of
// user:password), fills `user` and `password` (kCredentialBufferSize bytes each,
// cut to fit) and returns true. Otherwise, or when `value` is null, both are
// empty and it returns false. Values of any length are safe.
bool DecodeBasicAuthorization(const char* value, char* user, char* password);

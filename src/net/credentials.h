// Credentials as protocols carry them: Base64 of the bytes (standard
// alphabet, padded, no line breaks), for HTTP Basic authorization and SMTP
// AUTH PLAIN.
#pragma once

#include <string>
#include <string_view>

std::string EncodeCredentials(std::string_view bytes);

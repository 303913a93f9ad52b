// MD5 digest (RFC 1321), as the APOP login of a mail server asks for it.
#pragma once

#include <array>
#include <string_view>

std::array<unsigned char, 16> Md5Digest(std::string_view bytes);

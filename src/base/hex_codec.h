// Hexadecimal text of bytes: two lower-case digits per byte, high nibble first.
#pragma once

#include <string>
#include <string_view>

std::string HexEncode(std::string_view bytes);

// Reads pairs of characters; a character above '9' counts as its lower-case
// letter minus 'a' plus 10, any other as itself minus '0' (so malformed digits
// give some byte, never an error); a final single character is ignored.
std::string HexDecode(std::string_view text);

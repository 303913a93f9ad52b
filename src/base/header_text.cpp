/*
 * Copies the text without its CR and LF bytes; a null pointer gives an empty string.
 */
#include "base/header_text.h"

std::string HeaderSafe(const char* text) {
  std::string safe;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p != '\r' && *p != '\n') safe.push_back(*p);
  }
  return safe;
}

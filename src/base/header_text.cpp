#include "base/header_text.h"

std::string HeaderSafe(const char* text) {
  std::string safe;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p != '\r' && *p != '\n') safe.push_back(*p);
  }
  return safe;
}

std::string BasicAuthChallenge(const char* realm) {
  std::string challenge = "HTTP/1.0 401 Err\r\nWWW-Authenticate: Basic realm=\"";
  for (const char* p = realm ? realm : ""; *p; ++p) {
    if (*p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= ' ' && *p != 0x7F) {
      challenge += *p;
    }
  }
  return challenge + "\"\r\n";
}

#include "frontend/log_masking.h"

#include <cstring>

#include "base/cgi_parameters.h"
#include "base/text_util.h"

namespace {

constexpr const char* kMask = "********";
// Characters that can stand before a parameter's name.
constexpr const char* kNameStarts = "&;?: \t\r\n";
// Characters that end a parameter's value.
constexpr const char* kValueEnds = "&;\r\n";

std::string Decoded(std::string text) {
  text.resize(URLDecode(text.data(), true));
  return text;
}

bool NamesAPassword(const std::string& name) {
  return TextFind(Decoded(name).c_str(), "pass") != nullptr;
}

std::string MaskPairs(const std::string& in, bool nested);

// A value that is itself a text of pairs, encoded (the cookie header line
// inside the header variables: "HTTP_COOKIE=sid%3D7%3B%20password%3D..."),
// is masked inside and encoded again; any other value is kept as it is.
std::string MaskedValue(const std::string& value, bool nested) {
  if (nested) return value;
  std::string decoded = Decoded(value);
  if (decoded.find('=') == std::string::npos) return value;
  std::string masked = MaskPairs(decoded, true);
  return masked == decoded ? value : URLEncode(masked.c_str());
}

std::string MaskPairs(const std::string& in, bool nested) {
  std::string out;
  out.reserve(in.size());
  std::size_t at = 0;
  while (at < in.size()) {
    std::size_t nameEnd = in.find_first_of(std::string(kNameStarts) + "=", at);
    if (nameEnd == std::string::npos || in[nameEnd] != '=') {
      // No pair here: copy up to and including the separator.
      std::size_t next = nameEnd == std::string::npos ? in.size() : nameEnd + 1;
      out.append(in, at, next - at);
      at = next;
      continue;
    }
    std::size_t valueEnd = in.find_first_of(kValueEnds, nameEnd + 1);
    if (valueEnd == std::string::npos) valueEnd = in.size();
    out.append(in, at, nameEnd + 1 - at);
    if (NamesAPassword(in.substr(at, nameEnd - at))) {
      out += kMask;
    } else {
      out += MaskedValue(in.substr(nameEnd + 1, valueEnd - nameEnd - 1), nested);
    }
    at = valueEnd;
  }
  return out;
}

}  // namespace

const char* MaskedPassword(const char* password) { return password && *password ? kMask : ""; }

std::string MaskPasswordParameters(const char* text) { return MaskPairs(text ? text : "", false); }

#include "frontend/log_masking.h"

#include "base/text_util.h"

namespace {

constexpr const char* kMask = "********";

}  // namespace

const char* MaskedPassword(const char* password) { return password && *password ? kMask : ""; }

std::string MaskPasswordParameters(const char* text) {
  std::string in(text ? text : "");
  std::string out;
  std::size_t start = 0;
  while (start <= in.size()) {
    std::size_t end = in.find('&', start);
    if (end == std::string::npos) end = in.size();
    std::string pair = in.substr(start, end - start);
    std::size_t eq = pair.find('=');
    if (eq != std::string::npos && TextFind(pair.substr(0, eq).c_str(), "pass")) {
      pair = pair.substr(0, eq + 1) + kMask;
    }
    out += pair;
    if (end < in.size()) out += '&';
    start = end + 1;
  }
  return out;
}

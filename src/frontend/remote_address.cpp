/*
 * Normalises a remote address. A plain dotted IPv4 address is rewritten with each part padded to
 * three digits; anything else stays as BoundedCopy copied it into out.
 */
#include "frontend/remote_address.h"

#include <cctype>
#include <cstdio>

#include "base/text_util.h"

namespace {
// Parses exactly four dot-separated numbers of 1 to 3 digits and nothing else.
bool ParseIPv4(const char* text, int parts[4]) {
  for (int i = 0; i < 4; ++i) {
    int digits = 0, value = 0;
    // Reads at most four digits, so a part with four or more is refused without reading past the
    // fourth.
    for (; std::isdigit(static_cast<unsigned char>(*text)) && digits < 4; ++text, ++digits)
      value = value * 10 + (*text - '0');
    if (digits == 0 || digits > 3) return false;
    parts[i] = value;
    if (i < 3 && *text++ != '.') return false;
  }
  return *text == '\0';
}
}  // namespace

void NormaliseRemoteAddress(const char* address, char* out) {
  BoundedCopy(out, address, kAddressBufferSize - 1);
  int parts[4];
  if (!std::isdigit(static_cast<unsigned char>(out[0])) || !ParseIPv4(out, parts)) return;
  std::snprintf(out, kAddressBufferSize, "%.3d.%.3d.%.3d.%.3d", parts[0], parts[1], parts[2],
                parts[3]);
}

#include "frontend/basic_auth.h"

#include <cstring>

#include "base/base64.h"
#include "base/text_util.h"

namespace {
// Decoded credentials longer than this are cut; both outputs are cut to fit
// their buffers anyway, so nothing that could be kept is lost.
constexpr std::size_t kDecodedMax = 2 * kCredentialBufferSize;
}  // namespace

bool DecodeBasicAuthorization(const char* value, char* user, char* password) {
  user[0] = password[0] = '\0';
  if (value == nullptr || std::strncmp(value, "Basic", 5) != 0 || value[5] == '\0') return false;
  char decoded[kDecodedMax + 1];
  Base64Decode(value + 6, decoded, kDecodedMax);
  char* colon = std::strchr(decoded, ':');
  if (colon != nullptr) {
    *colon = '\0';
    BoundedCopy(password, colon + 1, kCredentialBufferSize - 1);
  }
  BoundedCopy(user, decoded, kCredentialBufferSize - 1);
  return true;
}

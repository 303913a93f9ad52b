/*
 * Fills buffers from getrandom in a loop, because one call may return fewer bytes than asked.
 * EINTR retries; any other error throws with errno.
 */
#include "base/os_random.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

void OsRandomBytes(void* out, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(out);
  while (size > 0) {
    ssize_t got = getrandom(bytes, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
}

std::uint32_t OsRandom32() {
  std::uint32_t value;
  OsRandomBytes(&value, sizeof value);
  return value;
}

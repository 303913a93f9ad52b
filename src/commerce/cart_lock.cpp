#include "commerce/cart_lock.h"

// A function-local static is created once, on first use, thread-safely.
std::recursive_mutex& CartFileLock() {
  static std::recursive_mutex lock;
  return lock;
}

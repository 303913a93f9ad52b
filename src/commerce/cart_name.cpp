/*
 * Builds cart numbers from the time, a counter and random digits, checks names before they are
 * used as cart or order file names, and appends a local time stamp to order names.
 */
#include "commerce/cart_name.h"

#include <sys/random.h>

#include <atomic>
#include <cstdio>
#include <random>

namespace {

constexpr std::size_t kMaxCartName = 63;

unsigned long RandomEightDigits() {
  unsigned long value = 0;
  if (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
    std::random_device device;  // falls back to the kernel's source by another route
    value = (static_cast<unsigned long>(device()) << 32) ^ device();
  }
  // Reduced to 0 to 99999999, which the format pads with zeros to 8 digits.
  return value % 100000000ul;
}

}  // namespace

std::string NewCartNumber() {
  static std::atomic<unsigned long> counter{0};
  char buffer[80];
  // The time and the counter are unpadded, so their digits run together; the random part always
  // has exactly 8 digits.
  std::snprintf(buffer, sizeof buffer, "%lu%lu%08lu",
                static_cast<unsigned long>(std::time(nullptr)), counter.fetch_add(1),
                RandomEightDigits());
  return buffer;
}

bool IsPlainCartName(std::string_view name) {
  if (name.empty() || name.size() > kMaxCartName || name.front() == '.') return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

std::string OrderName(std::string_view cart, bool timeStamp, std::time_t now) {
  std::string name(cart);
  if (timeStamp) {
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::size_t n = std::strftime(buffer, sizeof buffer, "_%Y%m%d-%H%M%S", &local);
    name.append(buffer, n);
  }
  return name;
}

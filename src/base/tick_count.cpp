/*
 * Converts steady-clock milliseconds to sixtieths: 1000 ms gives 60 ticks.
 */
#include "base/tick_count.h"

#include <chrono>

std::int64_t TickCount() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() * 60 / 1000;
}

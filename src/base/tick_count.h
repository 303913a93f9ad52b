// The engine's tick counter: sixtieths of a second from a monotonic clock.
#pragma once

#include <cstdint>

std::int64_t TickCount();

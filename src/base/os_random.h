// Random bytes from the operating system. Safe on any thread: nothing is
// shared, and nothing a request sends can reseed it.
#pragma once

#include <cstddef>
#include <cstdint>

// Fills `out` with `size` random bytes; throws std::system_error when the
// system has none to give.
void OsRandomBytes(void* out, std::size_t size);

// A random 32-bit number.
std::uint32_t OsRandom32();

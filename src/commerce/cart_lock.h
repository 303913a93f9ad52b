// The process-wide lock that serialises every read, write and sweep of cart
// and order files. Re-entrant.
#pragma once

#include <mutex>

std::recursive_mutex& CartFileLock();

// The engine's failure codes: the result codes of the database and cache
// operations with the message an opener writes for each. Every such code is
// named here, once. A page ends early only by a PageEnd (base/page_end.h).
#pragma once

// Success.
constexpr int kDBOk = 0;
// Path too long, merge-format structure error, or a write or append failed.
constexpr int kDBBadFormat = -1;
// The database file is missing, is a folder, or cannot be read.
constexpr int kDBNotFound = -2;
// A lock could not be taken (a table's or a cached item's; deadlock refused).
constexpr int kLockRefused = -3;
// Merge format: a "," separator is missing.
constexpr int kDBBadMerge = -4;
// The shared state store cannot be reached (or its connection was lost).
constexpr int kDBStoreUnavailable = -5;
// Memory for the text or the cell array could not be allocated.
constexpr int kDBNoMemory = -108;

// The message for a failure code; null for success and unknown codes.
const char* DBResultMessage(int code);

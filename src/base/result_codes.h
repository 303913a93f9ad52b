// Result codes of the database operations, and the message an opener writes
// for each failure. Every database code in the engine is named here.
#pragma once

// Success.
constexpr int kDBOk = 0;
// Path too long, merge-format structure error, or a write or append failed.
constexpr int kDBBadFormat = -1;
// The database file is missing, is a folder, or cannot be read.
constexpr int kDBNotFound = -2;
// The table's lock could not be taken (deadlock refused).
constexpr int kDBLockFailed = -3;
// Merge format: a "," separator is missing.
constexpr int kDBBadMerge = -4;
// Memory for the text or the cell array could not be allocated.
constexpr int kDBNoMemory = -108;

// The message for a failure code; null for success and unknown codes.
const char* DBResultMessage(int code);

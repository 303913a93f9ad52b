/*
 * Maps each failure code to the fixed message an opener writes. kDBOk and any unlisted code fall
 * to the default and give null, so a caller gets no text for them.
 */
#include "base/result_codes.h"

const char* DBResultMessage(int code) {
  switch (code) {
    case kDBNoMemory:
      return "Not Enough Memory for Database";
    case kDBBadMerge:
      return "Bad Merge Format.  Missing \",\" Sequence";
    case kLockRefused:
      return "Failed to acquire lock on database - Possible deadlock averted";
    case kDBNotFound:
      return "Database file could not be found or opened";
    case kDBBadFormat:
      return "Database parse error - Bad format";
    case kDBStoreUnavailable:
      return "State store unavailable - connection lost";
    default:
      return nullptr;
  }
}

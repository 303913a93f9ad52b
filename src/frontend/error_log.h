// The engine's two request logs in its working folder. Both are opened,
// appended and closed per entry, each entry in one write; an entry that
// cannot be written whole (a full disk) is dropped and the system log says
// so, once until an entry is written again.
// Passwords are written masked (frontend/log_masking.h).
#pragma once

#include <cstdint>

struct RequestData;

// "ErrorLog.txt": one entry for a page ended by an unexpected exception.
void WriteUnknownExceptionLog(const RequestData& request);

// "vantix.debug": with the preference DebugLevel at 1 or more, one line per
// page giving the previous page's duration in ticks; the first call in the
// process writes only "Starting".
void WriteDebugLogLine(const RequestData& request, std::int64_t previousPageTicks);

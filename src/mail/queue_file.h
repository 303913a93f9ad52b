// Mail queue files: a message written by a page as one file in a queue
// folder, named "<seconds><process id, 7 digits><number><S><F>" while it is being written and
// renamed with "done" appended once complete, so that the delivery thread
// never picks up half a message. S and F are "T" or "F": keep a copy after
// success and after failure.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

using MailHeaders = std::vector<std::pair<std::string, std::string>>;

// Writes "name: value\n" per header (CR and LF dropped from both, so a value
// cannot add header lines), an empty line and `body` into a new file of
// `folder` (ending in "/"), created exclusively with `mode`, then renames it
// to its "done" name. Returns the final file name (without the folder), or
// "" when the file could not be created or written (nothing is left behind).
std::string WriteQueueFile(const std::string& folder, const MailHeaders& headers,
                           std::string_view body, bool saveOnSuccess, bool saveOnFail,
                           unsigned mode);

// Removes the unfinished queue files (names without "done") that a process
// other than this one left in `folder`: a killed engine's messages whose page
// never saw them queued. Returns the names removed.
std::vector<std::string> RemoveUnfinishedQueueFiles(const std::string& folder);

// The flags of a queue file name ending in "done" (ignoring case).
bool QueueNameIsDone(std::string_view name);
bool QueueNameSavesOnSuccess(std::string_view name);
bool QueueNameSavesOnFail(std::string_view name);

// The one resolver of the mail folders (queue, completed, problem, log) from
// their settings, shared by the tag that queues messages and the thread that
// delivers them, so both always use the same folder.
#pragma once

#include <string>

// Inside a sandbox (`sandboxFolder` not null, ending in "/"): the sandbox
// folder followed by `value` without a leading "/" or ":". Outside: `value`
// as it stands. Cleaned up (backslashes, "./", "x/../" and repeated "/"
// removed) and ending in "/"; an empty value names the folder itself.
std::string MailFolderPath(const char* sandboxFolder, const char* value);

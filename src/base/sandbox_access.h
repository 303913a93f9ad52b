// The file-access check shared by every file the engine opens: inside a
// sandbox (the current thread's RequestData is bound to one and not in root
// mode) only the sandbox's own folders may be used; outside one every path is
// allowed. Paths are compared after base/path_cleanup.h's clean-up.
#pragma once

// True when the current thread may use `path`: inside a sandbox only paths
// under its web folder, its folder or the shared globals folder (compared
// after clean-up, ignoring case), and no relative path that climbs above its
// start. With `relativeToTemplate` the path is first resolved like a name
// written in the current template. With `report` a refusal is written into
// the current page.
bool CheckFileAccess(const char* path, bool relativeToTemplate, bool report);

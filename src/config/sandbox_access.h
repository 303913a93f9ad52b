// Sandbox-aware path handling shared by every file the engine opens: the path
// clean-up, the file-access check and the folders of the sandbox the current
// thread works for (its RequestData's sandbox entry). Outside a sandbox (no
// entry, or root mode) every path is allowed and the sandbox folders are null.
#pragma once

#include <string>

// Rewrites `path` in place: drops double quotes and backslashes, writes runs of
// "/" as one, removes "x/../" steps (never above the start) and "./".
void CleanUpPath(char* path);
void CleanUpPath(std::string& path);

// True when the current thread may use `path`: inside a sandbox only paths
// under its web folder, its folder or the shared globals folder (compared
// after clean-up, ignoring case), and no relative path that climbs above its
// start. With `relativeToTemplate` the path is first resolved like a name
// written in the current template. With `report` a refusal is written into
// the current page.
bool CheckFileAccess(const char* path, bool relativeToTemplate, bool report);

// The engine's working folder (no trailing "/").
std::string EngineFolder();
// Full folder of the current thread's sandbox, ending in "/"; null outside.
const char* SandboxFolder();
// Web folder (path prefix) of the current thread's sandbox; null outside.
const char* SandboxWebFolder();

// The file-access check every path a template or a sandbox's thread names
// goes through before it is opened, created, changed, listed or copied.
//
// A thread whose request is bound to a sandbox may use only paths inside the
// sandbox's web folder, its own folder and the shared globals folder, also
// while a page runs in root mode (root mode switches look-ups back to the
// engine, never file access). The path is checked as the operating system
// will see it: made absolute, cleaned by components, the links of its
// existing part resolved, compared exactly (the file system's case) and on
// component boundaries; the caller receives that very path to open. Outside
// a sandbox every path passes as given. Works on the calling thread's own
// request; safe on any thread.
#pragma once

#include <string>

// True when the current thread may use `path`; `*usable` (may be null) then
// receives the path to open. With `relativeToTemplate` the path is first
// resolved like a name written in the current template. With `report` a
// refusal is written into the current page with the path's last component.
// With `followLast` clear a link in the last component is taken as the link
// itself (for lstat, deleting and renaming), not as where it leads.
bool AccessiblePath(const char* path, bool relativeToTemplate, bool report, std::string* usable,
                    bool followLast = true);

// AccessiblePath for callers that open the path themselves.
bool CheckFileAccess(const char* path, bool relativeToTemplate, bool report);

// Writes the refusal message for `path` (its last component) into the
// current page, as AccessiblePath does with `report`.
void ReportAccessRefusal(const std::string& path);

// True when the current thread's request is bound to a sandbox, whatever its
// root mode: confinement applies to it.
bool ThreadIsConfined();

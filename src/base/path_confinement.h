// Confinement of a path to a set of folders, as the operating system will see
// it: the path is made absolute, cleaned component by component ("." dropped,
// ".." steps back one component, never above "/"), and, on request, the part
// that exists is resolved through its symbolic links. Comparison is exact
// (the file system's case) and on component boundaries, so "/srv/shop" does
// not contain "/srv/shopping". Stateless; safe on any thread.
#pragma once

#include <string>
#include <string_view>

// `path` made absolute against `base` (an absolute folder) and cleaned. False
// for an empty path, a path holding a NUL byte, or a result longer than the
// system's path limit.
bool AbsoluteCleanPath(std::string_view path, std::string_view base, std::string* out);

// `absolute` (already clean) with its longest existing leading part replaced
// by that part's real path (symbolic links followed); the missing rest is
// appended as it is. False when the existing part cannot be resolved.
bool ResolveExistingPart(const std::string& absolute, std::string* out);

// True when the clean absolute `path` is `folder` itself or lies below it.
// `folder` may end in "/"; an empty folder contains nothing.
bool PathIsWithin(std::string_view path, std::string_view folder);

// The folder `folder` cleaned and, when it exists, resolved through its links,
// so that it compares with resolved paths; empty when `folder` is empty.
std::string ComparableFolder(std::string_view folder, std::string_view base, bool resolveLinks);

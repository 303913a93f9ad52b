/*
 * Makes paths absolute and cleans them component by component, resolves the existing part through
 * realpath, and tests folder containment on component boundaries. ComparableFolder combines
 * cleaning and resolving, so that a folder and a candidate path prepared the same way can be
 * compared with PathIsWithin.
 */
#include "base/path_confinement.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>

bool AbsoluteCleanPath(std::string_view path, std::string_view base, std::string* out) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  std::string joined;
  if (path.front() != '/') {
    joined.assign(base);
    joined += '/';
  }
  joined += path;
  std::string clean;
  clean.reserve(joined.size());
  std::size_t at = 0;
  while (at < joined.size()) {
    std::size_t end = joined.find('/', at);
    if (end == std::string::npos) end = joined.size();
    std::string_view part(joined.data() + at, end - at);
    if (part == "..") {
      std::size_t cut = clean.rfind('/');
      // ".." removes the last component. With nothing left the result is empty and later becomes
      // "/", so "/a/../../b" gives "/b".
      clean.resize(cut == std::string::npos ? 0 : cut);
    } else if (!part.empty() && part != ".") {
      clean += '/';
      clean += part;
    }
    at = end + 1;
  }
  if (clean.empty()) clean = "/";
  if (clean.size() >= PATH_MAX) return false;
  *out = std::move(clean);
  return true;
}

bool ResolveExistingPart(const std::string& absolute, std::string* out) {
  char real[PATH_MAX];
  std::string head = absolute;
  std::string rest;
  for (;;) {
    if (realpath(head.c_str(), real)) break;
    // Only a missing component lets the walk go on; a permission error or a link loop fails.
    if (errno != ENOENT) return false;
    // A dangling link would be followed by a later create: refuse it.
    struct stat st;
    if (lstat(head.c_str(), &st) == 0) return false;
    std::size_t cut = head.rfind('/');
    if (cut == std::string::npos || head == "/") return false;
    // Moves the last component, with its "/", to the front of the missing rest. For example, with
    // only "/srv" existing, "/srv/new/f" tries "/srv/new" and then "/srv", leaving rest "/new/f";
    // "/x" shortens to "/".
    rest.insert(0, head, cut, std::string::npos);
    head.resize(cut == 0 ? 1 : cut);
  }
  std::string resolved = real;
  // Avoids a double slash when only the root exists: "/" with rest "/new" becomes "/new".
  if (resolved == "/" && !rest.empty()) resolved.clear();
  resolved += rest;
  if (resolved.size() >= PATH_MAX) return false;
  *out = std::move(resolved);
  return true;
}

bool PathIsWithin(std::string_view path, std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  if (folder.empty()) return false;
  if (folder == "/") return !path.empty() && path.front() == '/';
  if (path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
  // Equal length means the path is the folder itself.
  return path.size() == folder.size() || path[folder.size()] == '/';
}

std::string ComparableFolder(std::string_view folder, std::string_view base, bool resolveLinks) {
  std::string clean;
  if (!AbsoluteCleanPath(folder, base, &clean)) return {};
  std::string resolved;
  // When resolution fails, the cleaned path is returned unresolved.
  if (resolveLinks && ResolveExistingPart(clean, &resolved)) return resolved;
  return clean;
}

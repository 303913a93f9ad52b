/*
 * Cleans the path in place with a read pointer and a write pointer. The write pointer never passes
 * the read pointer, because each step writes at most what it reads.
 */
#include "base/path_cleanup.h"

#include <cstring>

void CleanUpPath(char* path) {
  if (!path) return;
  const char* r = path;
  char* w = path;
  auto skipSlashes = [&r] {
    while (*r == '/') ++r;
  };
  while (*r) {
    char c = *r;
    if (c == '"' || c == '\\') {
      ++r;
    } else if (c == '/') {
      if (w == path || w[-1] != '/') *w++ = '/';
      ++r;
    } else if (c == '.' && r[1] == '.' && r[2] == '/') {
      // For example, "a/b/../c" has written "a/b/"; this step drops the "/" and then the "b",
      // leaving "a/", and "c" follows.
      r += 3;
      skipSlashes();
      // Drop the last written character, then back to just after its "/".
      if (w > path) --w;
      while (w > path && w[-1] != '/') --w;
    } else if (c == '.' && r[1] == '/') {
      r += 2;
      skipSlashes();
    } else {
      *w++ = c;
      ++r;
    }
  }
  *w = '\0';
}

void CleanUpPath(std::string& path) {
  CleanUpPath(path.data());
  // Shrinks the string to where the NUL was written.
  path.resize(std::strlen(path.c_str()));
}

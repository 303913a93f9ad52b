// Replacing every match of a regular expression in a text, the loop behind
// the GREP tag. Stateless; the expression is used by the calling thread only.
#pragma once

#include <cstddef>
#include <string>

#include "expr/regexp.h"

// Appends `text` (`length` bytes followed by a NUL; searched up to its first
// NUL) to `out` with every match of `expression` replaced by `replace`, in
// which "\0" to "\9" stand for the match and its groups. Each search resumes where the last match
// ended and has its line start there; an empty match at the resume point ends
// the loop. When a search throws (its work budget ran out), the rest of the
// text is appended unchanged and the failure is thrown on.
void ReplaceMatches(RegExp& expression, const char* text, std::size_t length,
                    const char* replace, bool ignoreCase, std::string& out);

/*
 * Builds the output in one pass: for each successive match of the RegExp it appends the unmatched
 * stretch before it, then the replacement with group references filled in, and at the end the tail
 * after the last match. The first search uses Find and each later one Resume on the same
 * expression, so the expression's state ties the calls together.
 */
#include "expr/regexp_replace.h"

namespace {

void AppendReplacement(const RegExp& expression, const char* replace, std::string& out) {
  for (const char* r = replace; *r != '\0'; ++r) {
    if (*r != '\\' || r[1] < '0' || r[1] > '9') {
      out += *r;  // a backslash before anything but a digit stays as written
      continue;
    }
    // Advancing r here skips the digit, so the loop's increment steps past the whole reference;
    // "\3" while group 3 is unset or empty adds nothing.
    int group = *++r - '0';
    const char* start = expression.GroupStart(group);
    const char* end = expression.GroupEnd(group);
    if (start != nullptr && end != nullptr && end > start) out.append(start, end);
  }
}

}  // namespace

void ReplaceMatches(RegExp& expression, const char* text, std::size_t length,
                    const char* replace, bool ignoreCase, std::string& out) {
  std::size_t position = 0;
  try {
    for (bool first = true; position < length && text[position] != '\0'; first = false) {
      const char* at = text + position;
      bool found = first ? expression.Find(at, ignoreCase) : expression.Resume(at, ignoreCase);
      if (!found) break;
      std::size_t start = static_cast<std::size_t>(expression.GroupStart(0) - text);
      std::size_t end = static_cast<std::size_t>(expression.GroupEnd(0) - text);
      out.append(text + position, start - position);
      AppendReplacement(expression, replace, out);
      // An empty match at the resume point makes no progress, so the loop stops and the remaining
      // text is appended after it.
      if (end == position) break;
      position = end;
    }
  } catch (const RegExpFailure&) {
    out.append(text + position, length - position);
    throw;
  }
  out.append(text + position, length - position);
}

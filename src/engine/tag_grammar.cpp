/*
 * Implements the tag language's lexical scans over NUL-terminated text. FindClosingTag pairs
 * opening and closing tags by prefix and name, SkipBody steps past what it finds, and
 * ReadValueParams copies bracketed parameter text using BalancedClose.
 */
#include "engine/tag_grammar.h"

#include <cstring>

#include "base/output_stream.h"
#include "base/text_util.h"

std::size_t TagNameLength(const char* text) {
  std::size_t n = 0;
  // Counting stops at the first delimiter, so text starting with one gives 0; a 31-character name
  // is kept, while a run of 32 gives 0.
  while (!IsNameDelimiter(text[n])) {
    if (++n > kTagNameMax) return 0;
  }
  return n;
}

bool MatchKeyword(const char* text, const char* keyword, bool exact) {
  std::size_t n = std::strlen(keyword);
  return TextCompareN(text, keyword, n, exact) == 0 && IsNameDelimiter(text[n]);
}

std::size_t ReadWord(const char* text, char* out, std::size_t max, bool blanksInWord) {
  // i runs to max inclusive, so a delimiter right after max characters still ends the word; a
  // longer run leaves out empty.
  for (std::size_t i = 0; i <= max; ++i) {
    char c = text[i];
    bool end = blanksInWord ? (c == '\0' || c == '>' || c == ']') : IsNameDelimiter(c);
    if (end) {
      std::memcpy(out, text, i);
      out[i] = '\0';
      return i;
    }
  }
  out[0] = '\0';
  return 0;
}

const char* BalancedClose(const char* text, char open, char close) {
  const char* p = text;
  for (int depth = 1; *p; ++p) {
    if (*p == open) {
      ++depth;
    } else if (*p == close && --depth == 0) {
      break;
    }
  }
  return p;
}

const char* ReadValueParams(const TagSyntax& syntax, const char* text, OutputStream* output) {
  // When the name ended at the close character, stepping back onto it makes BalancedClose stop at
  // once: nothing is written, and the position after that close is returned.
  if (text[-1] == syntax.close) --text;
  text = SkipBlanks(text);
  const char* p = BalancedClose(text, syntax.open, syntax.close);
  StreamWrite(output, text, static_cast<std::size_t>(p - text));
  return *p ? p + 1 : p;
}

namespace {

// True when `text` starts with the prefix and `name` (ignoring case); sets
// *after to the character after them.
bool StartsWithTagName(const TagSyntax& syntax, const char* name, std::size_t nameLength,
                       const char* text, const char** after) {
  if (TextCompareN(text, syntax.prefix, syntax.prefixLength) != 0) return false;
  text += syntax.prefixLength;
  if (TextCompareN(text, name, nameLength) != 0) return false;
  *after = text + nameLength;
  return true;
}

}  // namespace

const char* FindClosingTag(const TagSyntax& syntax, const char* name, const char* text,
                           bool nested) {
  const char open = syntax.open;
  const std::size_t n = std::strlen(name);
  int depth = 1;
  const char* after = nullptr;
  for (const char* p = std::strchr(text, open); p; p = std::strchr(p, open)) {
    if (p[1] == '/' && StartsWithTagName(syntax, name, n, p + 2, &after) &&
        *after == syntax.close) {
      if (--depth == 0) return p;
      p = after + 1;
    } else if (StartsWithTagName(syntax, name, n, p + 1, &after) &&
               (*after == ']' || *after == ' ' || *after == '\t' || *after == '>')) {
      // Example, nested, name "if", starting after an opening "[if]": in "[if][/if][/if]" the
      // inner "[if]" raises depth to 2, the first "[/if]" lowers it to 1, and the second is
      // returned.
      if (nested) ++depth;
      p = after;
    } else {
      ++p;
    }
  }
  return nullptr;
}

const char* SkipBody(const TagSyntax& syntax, const char* name, const char* text) {
  const char* closing = FindClosingTag(syntax, name, text, true);
  if (!closing) return nullptr;
  // Skips the open character and "/" (2), the prefix, the name and the close character: for
  // "[/if]" that is 2 + 0 + 2 + 1 = 5 bytes.
  return closing + 2 + syntax.prefixLength + std::strlen(name) + 1;
}

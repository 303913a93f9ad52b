// The lexical rules of the tag language shared by the interpreter and by every
// context that answers value names: delimiters, keyword matching, words,
// value parameters and closing-tag search. All texts are NUL-terminated. The
// rules know no context: what depends on how tags are written takes a
// TagSyntax (context.h has the forms that take a context's own).
#pragma once

#include <cstddef>

#include "engine/tag_syntax.h"

class OutputStream;

// The characters that end a tag name or keyword: end of text, blank, tab, ">" and "]".
inline bool IsNameDelimiter(char c) {
  return c == '\0' || c == ' ' || c == '\t' || c == '>' || c == ']';
}

// Value names are read as words of at most this many characters.
inline constexpr std::size_t kValueWordMax = 49;
// The longest tag name.
inline constexpr std::size_t kTagNameMax = 31;

// Length of the tag name at `text` (up to a delimiter), or 0 when the run of
// non-delimiters is longer than a tag name may be.
std::size_t TagNameLength(const char* text);

// True when `text` begins with `keyword` (ignoring case unless `exact`) and the
// next character of `text` is a delimiter.
bool MatchKeyword(const char* text, const char* keyword, bool exact = false);

// Copies the word at `text` into `out` (which holds max + 1 bytes): up to a
// delimiter, or with `blanksInWord` up to the end, ">" or "]". The copy is kept
// only when it ended at such a character within `max` characters; otherwise
// `out` is left empty. Returns the length kept.
std::size_t ReadWord(const char* text, char* out, std::size_t max, bool blanksInWord = false);

// The close character that balances one already open bracket, searching from
// `text` (inner open and close characters pair up), or the end of the text.
const char* BalancedClose(const char* text, char open, char close);

// For value names that take parameters. `text` is the position just after the
// value name. Copies the parameter text (after blanks and tabs, up to the close
// character that balances the brackets) to `output` (when not null) and
// returns the position after that close character.
const char* ReadValueParams(const TagSyntax& syntax, const char* text, OutputStream* output);

// Position of the closing tag of the tag `name` (the open character, "/",
// prefix, name and close character), searching from `text` and ignoring case;
// with `nested`, inner tags of the same name need their own closing tags
// first. Null when there is none.
const char* FindClosingTag(const TagSyntax& syntax, const char* name, const char* text,
                           bool nested);

// Position just after that closing tag (found with nesting), or null: how a
// context skips a body without output.
const char* SkipBody(const TagSyntax& syntax, const char* name, const char* text);

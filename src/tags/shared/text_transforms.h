// The text algorithms behind the text tags: case conversion, escaping,
// markup removal, cutting, counting, finding, emphasising and splitting. They
// work on byte ranges (zero bytes included) and keep no state; letters are
// ASCII only and case handling never depends on the locale.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// In place: a-z to A-Z, A-Z to a-z; other bytes unchanged.
void UpperCaseBytes(char* text, std::size_t length);
void LowerCaseBytes(char* text, std::size_t length);
// In place: the first letter of every word upper-cased, the others lower-cased;
// white space and punctuation other than the apostrophe start a word.
void CapitalizeBytes(char* text, std::size_t length);

// Appends `text` escaped for an HTML attribute or form field: & < > " and '
// as entities, the stored line-break byte 11 as a carriage return and the
// stored tab byte 29 as a tab.
void AppendInputEscaped(std::string_view text, std::string& out);

// Appends `text` without the tags opened by `open` and closed by `close`
// (an open byte followed by a blank is text); each removed tag is replaced by
// `replace`; a tag left open removes the rest.
void AppendWithoutMarkup(std::string_view text, char open, char close, std::string_view replace,
                         std::string& out);

// Position of `needle` in `hay` at or after `from`, ignoring ASCII case unless
// `exact`; npos when absent. An empty needle is found at `from`.
std::size_t FindText(std::string_view hay, std::string_view needle, std::size_t from,
                     bool exact = false);

// The part after the first `start` marker and before the last `end` marker
// that begins at or after it (both ignoring case; an empty or missing marker
// leaves that side of the text whole).
std::string_view MiddlePart(std::string_view text, std::string_view start, std::string_view end);

enum class TrimMode { kNone, kLeft, kRight, kBoth };
// The TRIM parameter: its first blank-delimited word, ignoring case.
TrimMode ReadTrimMode(const char* text);
// The bytes of `text` (after trimming) from position `start` to `end`
// (1-based, inclusive; exchanged when end < start, then clamped), counted
// from the end when `fromEnd`. `hasEnd` false stands for the length.
std::string_view CharsBetween(std::string_view text, TrimMode trim, long start, long end,
                              bool hasEnd, bool fromEnd);

// Non-empty words between bytes of `delimiters`.
int CountWords(std::string_view text, std::string_view delimiters);

// Appends `text` with every occurrence of the words of `word_list` (split at
// blanks , . - + ' and ", at most 50 words) wrapped in <b> and </b>, ignoring
// case, at most 50 occurrences; an occurrence that begins at or before the
// end of the one before it is left plain.
void AppendBoldWords(std::string_view text, std::string_view word_list, std::string& out);

// FINDSTRING: the 1-based position of `find` in `source`, 0 when absent.
// `start` < 0 means no start position given.
long FindStringPosition(std::string_view source, std::string_view find, bool hasStart, long start,
                        bool reverse, bool matchCase);

struct WordSpan {
  std::size_t offset;  // first byte of the word
  std::size_t length;  // bytes of the word (may be 0 in tab mode)
};
// LISTWORDS: the non-empty words between bytes of `delimiters`, or in tab
// mode the fields between single tabs or line breaks (CR LF and LF CR are one
// break; no empty field after a final separator).
std::vector<WordSpan> SplitWords(std::string_view text, std::string_view delimiters, bool tabMode);

// Offsets at which the characters of `text` begin: a UTF-8 sequence is one
// character, and every other byte is one on its own.
std::vector<std::size_t> CharacterStarts(std::string_view text);

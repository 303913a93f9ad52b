// KeywordTable: the value names a tag answers, as a static table made at
// compile time. A name is looked up by comparing the word the interpreter has
// already read (NameAt) with each entry: no text is scanned or copied. The
// table also joins its words with blanks into the context's `keywords` text.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "engine/name_lookup.h"

class KeywordTable {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  static constexpr std::size_t kMaxWords = 16;
  static constexpr std::size_t kMaxText = 160;

  // The words in the order the context lists them; upper-case letters and
  // digits only (a table that breaks the rule or its limits does not compile).
  consteval KeywordTable(std::initializer_list<std::string_view> words) {
    for (std::string_view word : words) {
      if (word.empty() || count_ == kMaxWords || length_ + word.size() + 1 > kMaxText) {
        throw "a keyword table holds up to 16 words in 159 characters";
      }
      if (count_ > 0) text_[length_++] = ' ';
      for (char c : word) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
          throw "keywords are upper-case words";
        }
        text_[length_++] = c;
      }
      if (word == "INDEX") index_ = count_;
      if (word == "NUMFOUND") numFound_ = count_;
      words_[count_++] = word;
    }
  }

  // The position of `upperWord` in the table, or kNone.
  constexpr std::size_t Find(std::string_view upperWord) const {
    for (std::size_t i = 0; i < count_; ++i) {
      if (words_[i] == upperWord) return i;
    }
    return kNone;
  }
  // The position of the name the interpreter read at `text`, or kNone.
  std::size_t FindAt(const char* text) const { return Find(NameAt(text)->Upper()); }

  constexpr std::string_view operator[](std::size_t i) const { return words_[i]; }
  constexpr std::size_t Size() const { return count_; }
  // The words joined by blanks (NUL-terminated), for CContext::keywords.
  constexpr const char* Text() const { return text_; }
  // The positions of INDEX and NUMFOUND, or kNone.
  constexpr std::size_t IndexAt() const { return index_; }
  constexpr std::size_t NumFoundAt() const { return numFound_; }

 private:
  std::string_view words_[kMaxWords] = {};
  char text_[kMaxText] = {};
  std::size_t count_ = 0;
  std::size_t length_ = 0;
  std::size_t index_ = kNone;
  std::size_t numFound_ = kNone;
};

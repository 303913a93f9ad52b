// Conversion tables: the byte table behind CONVERTCHARS (one replacement of
// at most 63 bytes per byte value) and the word conversion behind
// CONVERTWORDS. A table is filled once and then only read, so a published
// table may be shared by any number of threads. The process-wide standard
// table is replaced whole, never changed in place.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ByteConversionTable {
 public:
  static constexpr std::size_t kEntryMax = 63;  // bytes of one replacement

  // The identity table.
  ByteConversionTable();

  // Applies one record: the first column (cut to 3 bytes) and the second (cut
  // to 63) are URL-decoded (upper-case hex only); the first byte of the first
  // names the byte, the second becomes its replacement. A record whose first
  // column decodes to nothing is ignored.
  void ApplyRecord(std::string_view from, std::string_view to);

  // Appends `text` with every byte replaced by its entry.
  void Convert(std::string_view text, std::string& out) const;

 private:
  struct Entry {
    unsigned char length;   // bytes in use
    char bytes[kEntryMax];  // the replacement
  };
  std::array<Entry, 256> entries_;  // by byte value
  std::array<bool, 256> identity_;  // the entry is the byte itself
};

// The standard table in force (the identity table until one is published).
std::shared_ptr<const ByteConversionTable> StandardConversions();
// Replaces the standard table; conversions running with the old one finish with it.
void PublishStandardConversions(std::shared_ptr<const ByteConversionTable> table);

struct WordConversion {
  std::string from;  // the text to find; records with an empty one are not used
  std::string to;    // its replacement
};

enum class WordMatchMode {
  kAnyPosition,
  kWordStart,  // the byte before is a boundary, or the text begins there
  kWholeWord,  // and the byte after is a boundary, or the text ends there
};

struct WordConversionOptions {
  bool caseSensitive = false;
  WordMatchMode mode = WordMatchMode::kAnyPosition;
  bool hasDelimiters = false;  // boundaries are the bytes of `delimiters`
  std::string delimiters;       // otherwise every byte but letters and digits
};

// Appends `text` with occurrences of the records' "from" texts replaced, left
// to right: at each step the earliest occurrence wins, at one position the
// first record in table order (in whole-word mode a later record that
// qualifies beats an earlier one that does not); an occurrence that does not
// qualify for the mode is written unchanged. Replacements are not rescanned.
void ConvertWords(std::string_view text, const std::vector<WordConversion>& records,
                  const WordConversionOptions& options, std::string& out);

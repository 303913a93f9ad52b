#include "tags/shared/conversion_table.h"

#include <cstring>
#include <mutex>

#include "base/cgi_parameters.h"
#include "base/text_util.h"

namespace {

// Cuts `text` to `max` bytes (and at a zero byte) and URL-decodes it.
std::string DecodeColumn(std::string_view text, std::size_t max) {
  std::string copy(text.substr(0, max));
  copy.resize(std::strlen(copy.c_str()));
  copy.resize(URLDecode(copy.data(), false));
  return copy;
}

bool IsLetterOrDigit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The standard table in force, copied and replaced under the lock. (A load of
// libstdc++ 12's atomic<shared_ptr> releases its inner lock without ordering,
// so a later store races with it.)
std::mutex gStandardLock;
std::shared_ptr<const ByteConversionTable> gStandard =
    std::make_shared<const ByteConversionTable>();

}  // namespace

ByteConversionTable::ByteConversionTable() {
  for (int c = 0; c < 256; ++c) {
    entries_[c].length = 1;
    entries_[c].bytes[0] = static_cast<char>(c);
    identity_[c] = true;
  }
}

void ByteConversionTable::ApplyRecord(std::string_view from, std::string_view to) {
  std::string key = DecodeColumn(from, 3);
  if (key.empty()) return;
  std::string value = DecodeColumn(to, kEntryMax);
  unsigned char byte = static_cast<unsigned char>(key[0]);
  Entry& entry = entries_[byte];
  entry.length = static_cast<unsigned char>(value.size());
  std::memcpy(entry.bytes, value.data(), value.size());
  identity_[byte] = value.size() == 1 && static_cast<unsigned char>(value[0]) == byte;
}

void ByteConversionTable::Convert(std::string_view text, std::string& out) const {
  out.reserve(out.size() + text.size());
  const unsigned char* data = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t run = 0;  // start of the unchanged bytes not yet appended
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (identity_[data[i]]) continue;
    out.append(text.data() + run, i - run);
    const Entry& entry = entries_[data[i]];
    out.append(entry.bytes, entry.length);
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
}

std::shared_ptr<const ByteConversionTable> StandardConversions() {
  std::lock_guard<std::mutex> hold(gStandardLock);
  return gStandard;
}

void PublishStandardConversions(std::shared_ptr<const ByteConversionTable> table) {
  std::lock_guard<std::mutex> hold(gStandardLock);
  gStandard.swap(table);  // the old table goes with `table`, after the lock
}

void ConvertWords(std::string_view text, const std::vector<WordConversion>& records,
                  const WordConversionOptions& options, std::string& out) {
  // Case-insensitive matching searches folded copies of the text and the
  // records, so every search is a plain substring search.
  std::string foldedText;
  std::vector<std::string> foldedFrom;
  std::string_view hay = text;
  if (!options.caseSensitive) {
    foldedText.assign(text);
    for (char& c : foldedText) c = LowerChar(c);
    hay = foldedText;
  }
  std::vector<std::string_view> from;
  std::vector<std::size_t> used;  // indexes of the records with a "from"
  foldedFrom.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].from.empty()) continue;
    used.push_back(i);
    if (options.caseSensitive) {
      from.emplace_back(records[i].from);
    } else {
      foldedFrom.push_back(records[i].from);
      for (char& c : foldedFrom.back()) c = LowerChar(c);
    }
  }
  if (!options.caseSensitive) from.assign(foldedFrom.begin(), foldedFrom.end());

  auto isBoundary = [&](unsigned char c) {
    if (options.hasDelimiters && !options.delimiters.empty()) {
      return options.delimiters.find(static_cast<char>(c)) != std::string::npos;
    }
    return !IsLetterOrDigit(c);
  };
  auto qualifies = [&](std::size_t at, std::size_t length) {
    if (options.mode == WordMatchMode::kAnyPosition) return true;
    if (at > 0 && !isBoundary(static_cast<unsigned char>(text[at - 1]))) return false;
    if (options.mode == WordMatchMode::kWordStart) return true;
    return at + length == text.size() || isBoundary(static_cast<unsigned char>(text[at + length]));
  };

  // Each record's next occurrence at or after the scan position; only those
  // the scan has passed are searched again.
  constexpr std::size_t kNone = std::string_view::npos;
  std::vector<std::size_t> next(from.size(), 0);
  std::vector<bool> searched(from.size(), false);
  std::size_t scan = 0;
  for (;;) {
    std::size_t best = kNone;
    std::size_t bestAt = kNone;
    bool bestQualifies = false;
    for (std::size_t r = 0; r < from.size(); ++r) {
      if (!searched[r] || (next[r] != kNone && next[r] < scan)) {
        next[r] = hay.find(from[r], scan);
        searched[r] = true;
      }
      std::size_t at = next[r];
      if (at == kNone || at > bestAt) continue;
      if (at < bestAt) {
        best = r;
        bestAt = at;
        bestQualifies = qualifies(at, from[r].size());
      } else if (options.mode == WordMatchMode::kWholeWord && !bestQualifies &&
                 qualifies(at, from[r].size())) {
        best = r;
        bestQualifies = true;
      }
    }
    if (best == kNone) break;
    out.append(text.data() + scan, bestAt - scan);
    std::size_t length = from[best].size();
    if (bestQualifies) {
      out.append(records[used[best]].to);
    } else {
      out.append(text.data() + bestAt, length);
    }
    scan = bestAt + length;
  }
  out.append(text.data() + scan, text.size() - scan);
}

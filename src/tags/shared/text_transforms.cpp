/*
 * Implements the stateless text algorithms declared in the header. Each one changes a byte range
 * in place, appends to the caller's std::string, or returns positions or a view into its input.
 * FindText is the shared search step: MiddlePart, AppendBoldWords and FindStringPosition all find
 * text through it. AppendBoldWords also splits its word list with SplitWords. A returned
 * string_view points into the caller's text and is valid only while that text is.
 */
#include "tags/shared/text_transforms.h"

#include <algorithm>
#include <cstring>

#include "base/text_util.h"

namespace {

// Classification uses explicit ASCII ranges, so a byte at or above 0x80 is not a letter, digit,
// blank or punctuation. IsSpace covers the blank and the tab through carriage return.
bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsPunct(unsigned char c) { return c > ' ' && c < 0x7F && !IsLetter(c) && !IsDigit(c); }

bool IsAnyOf(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

bool EqualsIgnoringCase(const char* a, const char* b, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (LowerChar(a[i]) != LowerChar(b[i])) return false;
  }
  return true;
}

}  // namespace

void UpperCaseBytes(char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) text[i] = UpperChar(text[i]);
}

void LowerCaseBytes(char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) text[i] = LowerChar(text[i]);
}

// Traced on "o'neil-SMITH 3rd": the apostrophe is passed over, so "neil" is lowered. The hyphen
// restarts the word for S. The digit leaves the flag set, so r is raised. The result is
// "O'neil-Smith 3Rd".
void CapitalizeBytes(char* text, std::size_t length) {
  bool atWordStart = true;
  for (std::size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\'') continue;  // inside a word it starts nothing
    if (IsSpace(c) || IsPunct(c)) {
      atWordStart = true;
    } else if (!IsLetter(c)) {
      // digits and other bytes leave the flag as it is
    } else if (atWordStart) {
      text[i] = UpperChar(text[i]);
      atWordStart = false;
    } else {
      text[i] = LowerChar(text[i]);
    }
  }
}

void AppendInputEscaped(std::string_view text, std::string& out) {
  // Reserving an eighth more than the input is room for the entities. The run index lets each
  // unchanged stretch be appended in one call: once before each replacement and once after the
  // loop.
  out.reserve(out.size() + text.size() + text.size() / 8);
  std::size_t run = 0;  // start of the bytes not yet appended
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* replacement;
    switch (text[i]) {
      case '&':
        replacement = "&amp;";
        break;
      case '<':
        replacement = "&lt;";
        break;
      case '>':
        replacement = "&gt;";
        break;
      case '"':
        replacement = "&quot;";
        break;
      case '\'':
        replacement = "&#39;";
        break;
      case 11:
        replacement = "\r";
        break;
      case 29:
        replacement = "\t";
        break;
      default:
        continue;
    }
    out.append(text.data() + run, i - run);
    out.append(replacement);
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
}

// Traced on "a < b <i>c</i>" with < and > and an empty replacement: the < at offset 2 is followed
// by a blank and kept, and <i> and </i> are dropped, giving "a < b c".
void AppendWithoutMarkup(std::string_view text, char open, char close, std::string_view replace,
                         std::string& out) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t tag = text.find(open, i);
    // An open byte followed by a blank is text.
    while (tag != std::string_view::npos && tag + 1 < text.size() && text[tag + 1] == ' ') {
      tag = text.find(open, tag + 1);
    }
    if (tag == std::string_view::npos) tag = text.size();
    out.append(text.data() + i, tag - i);
    if (tag == text.size()) return;
    std::size_t end = text.find(close, tag + 1);
    if (end == std::string_view::npos) return;  // an open tag removes the rest
    out.append(replace);
    i = end + 1;
  }
}

std::size_t FindText(std::string_view hay, std::string_view needle, std::size_t from, bool exact) {
  if (from > hay.size()) return std::string_view::npos;
  if (exact) return hay.find(needle, from);
  if (needle.empty()) return from;
  char lower = LowerChar(needle[0]);
  char upper = UpperChar(needle[0]);
  const char* data = hay.data();
  // last keeps i plus the needle length within hay, so the comparison never reads past it. A
  // needle longer than hay makes last 0, and nothing is tried.
  std::size_t last = hay.size() - std::min(hay.size(), needle.size() - 1);
  for (std::size_t i = from; i < last; ++i) {
    if ((data[i] == lower || data[i] == upper) &&
        EqualsIgnoringCase(data + i + 1, needle.data() + 1, needle.size() - 1)) {
      return i;
    }
  }
  return std::string_view::npos;
}

std::string_view MiddlePart(std::string_view text, std::string_view start, std::string_view end) {
  std::size_t begin = 0;
  if (!start.empty()) {
    std::size_t at = FindText(text, start, 0);
    if (at != std::string_view::npos) begin = at + start.size();
  }
  std::size_t stop = text.size();
  if (!end.empty()) {
    // The loop keeps the last end marker at or after begin. With "[a][b]", start "[" and end "]",
    // begin is 1, the markers lie at 2 and 5, and the result is "a][b".
    for (std::size_t at = FindText(text, end, begin); at != std::string_view::npos;
         at = FindText(text, end, at + 1)) {
      stop = at;
    }
  }
  return text.substr(begin, stop - begin);
}

TrimMode ReadTrimMode(const char* text) {
  if (text == nullptr) return TrimMode::kNone;
  while (*text == ' ') ++text;
  // Only the first word after leading blanks counts, so "  both x" reads as kBoth and "bothx" as
  // kNone.
  std::size_t length = std::strcspn(text, " ");
  std::string_view word(text, length);
  auto is = [&](const char* name) {
    return word.size() == std::strlen(name) && EqualsIgnoringCase(word.data(), name, word.size());
  };
  if (is("LEFT")) return TrimMode::kLeft;
  if (is("RIGHT")) return TrimMode::kRight;
  if (is("BOTH")) return TrimMode::kBoth;
  return TrimMode::kNone;
}

std::string_view CharsBetween(std::string_view text, TrimMode trim, long start, long end,
                              bool hasEnd, bool fromEnd) {
  if (trim == TrimMode::kLeft || trim == TrimMode::kBoth) {
    while (!text.empty() && IsSpace(static_cast<unsigned char>(text.front()))) {
      text.remove_prefix(1);
    }
  }
  if (trim == TrimMode::kRight || trim == TrimMode::kBoth) {
    while (!text.empty() && IsSpace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  }
  long length = static_cast<long>(text.size());
  if (!hasEnd) end = length;
  if (end < start) std::swap(start, end);
  // On "hello", start 4 and end 2 are exchanged to give "ell". The clamps bound start to
  // 1..length+1 and end to 0..length, so empty text or an end of 0 gives the empty result below.
  start = std::clamp(start, 1L, length + 1);
  end = std::clamp(end, 0L, length);
  if (start > end) return {};
  if (fromEnd) {
    // From the end, positions are mirrored: with length 5, start 1 and end 2 give first 4 and last
    // 5, so "hello" yields "lo".
    long first = length - end + 1;
    long last = length - start + 1;
    return text.substr(static_cast<std::size_t>(first - 1),
                       static_cast<std::size_t>(last - first + 1));
  }
  return text.substr(static_cast<std::size_t>(start - 1),
                     static_cast<std::size_t>(end - start + 1));
}

int CountWords(std::string_view text, std::string_view delimiters) {
  int words = 0;
  bool inWord = false;
  for (char c : text) {
    bool delimiter = IsAnyOf(c, delimiters);
    // A word is counted at each step from a delimiter (or the start) to a non-delimiter, so
    // "a,,b," with "," counts 2.
    if (!delimiter && !inWord) ++words;
    inWord = !delimiter;
  }
  return words;
}

void AppendBoldWords(std::string_view text, std::string_view word_list, std::string& out) {
  constexpr std::size_t kMaxWords = 50;
  constexpr std::size_t kMaxOccurrences = 50;
  std::vector<std::string_view> words;
  for (const WordSpan& span : SplitWords(word_list, " ,.-+'\"", false)) {
    if (words.size() == kMaxWords) break;
    words.push_back(word_list.substr(span.offset, span.length));
  }
  struct Occurrence {
    std::size_t start, end;
  };
  std::vector<Occurrence> found;
  for (std::string_view word : words) {
    // The cap is checked on the shared list, so 50 is a total over all words. Each search resumes
    // after its match, so one word's occurrences never overlap.
    for (std::size_t at = FindText(text, word, 0);
         at != std::string_view::npos && found.size() < kMaxOccurrences;
         at = FindText(text, word, at + word.size())) {
      found.push_back({at, at + word.size()});
    }
  }
  // The stable sort keeps word-list order among equal starts. In "catalog" with words "cat
  // catalog", cat {0,3} precedes catalog {0,7}, which is dropped, giving "<b>cat</b>alog".
  std::stable_sort(found.begin(), found.end(),
                   [](const Occurrence& a, const Occurrence& b) { return a.start < b.start; });
  std::vector<bool> kept(found.size(), true);
  for (std::size_t i = found.size(); i-- > 1;) {
    // Starting exactly at the predecessor's end also counts, so in "catdog" with "cat dog" only
    // cat is bolded.
    if (found[i].start <= found[i - 1].end) kept[i] = false;
  }
  std::size_t written = 0;
  for (std::size_t i = 0; i < found.size(); ++i) {
    // One that starts inside an occurrence already written is not written again.
    if (!kept[i] || found[i].start < written) continue;
    out.append(text.data() + written, found[i].start - written);
    out.append("<b>");
    out.append(text.data() + found[i].start, found[i].end - found[i].start);
    out.append("</b>");
    written = found[i].end;
  }
  out.append(text.data() + written, text.size() - written);
}

long FindStringPosition(std::string_view source, std::string_view find, bool hasStart, long start,
                        bool reverse, bool matchCase) {
  if (find.empty() || source.empty() || find.size() > source.size()) return 0;
  long length = static_cast<long>(source.size());
  if (!hasStart) start = reverse ? length : 1;
  if (start > length) start = length;
  if (!reverse) {
    std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start - 1);
    std::size_t at = FindText(source, find, from, matchCase);
    return at == std::string_view::npos ? 0 : static_cast<long>(at) + 1;
  }
  // Backward, only matches lying wholly within the first start bytes count, and the last one is
  // kept. In "abcabc" for "bc", no start gives 5 and start 4 gives 2.
  if (start < static_cast<long>(find.size())) return 0;
  std::string_view searched = source.substr(0, static_cast<std::size_t>(start));
  long result = 0;
  for (std::size_t at = FindText(searched, find, 0, matchCase); at != std::string_view::npos;
       at = FindText(searched, find, at + 1, matchCase)) {
    result = static_cast<long>(at) + 1;
  }
  return result;
}

std::vector<WordSpan> SplitWords(std::string_view text, std::string_view delimiters,
                                 bool tabMode) {
  std::vector<WordSpan> words;
  if (!tabMode) {
    std::size_t i = 0;
    while (i < text.size()) {
      while (i < text.size() && IsAnyOf(text[i], delimiters)) ++i;
      std::size_t begin = i;
      while (i < text.size() && !IsAnyOf(text[i], delimiters)) ++i;
      if (i > begin) words.push_back({begin, i - begin});
    }
    return words;
  }
  std::size_t begin = 0;
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c != '\t' && c != '\r' && c != '\n') {
      ++i;
      continue;
    }
    // In tab mode every separator ends a field, so "a\t\tb" gives {0,1}, {2,0} and {3,1}. "\r\r"
    // is two breaks because the pair must differ.
    words.push_back({begin, i - begin});
    std::size_t step = 1;
    if ((c == '\r' || c == '\n') && i + 1 < text.size() &&
        (text[i + 1] == '\r' || text[i + 1] == '\n') && text[i + 1] != c) {
      step = 2;  // CR LF or LF CR is one break
    }
    i += step;
    begin = i;
  }
  if (begin < text.size()) words.push_back({begin, text.size() - begin});
  return words;
}

std::vector<std::size_t> CharacterStarts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size();) {
    starts.push_back(i);
    unsigned char lead = static_cast<unsigned char>(text[i]);
    // The lead byte sets how many continuation bytes may follow. Each is taken only while it has
    // the 10 high-bit pattern and lies within text. So a cut 0xE2 0x82 at the end is still one
    // character, and a lone continuation byte stands alone.
    std::size_t extra = lead >= 0xF0 && lead < 0xF8 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    if (lead >= 0xF8) extra = 0;
    std::size_t n = 1;
    while (n <= extra && i + n < text.size() &&
           (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) {
      ++n;
    }
    i += n;
  }
  return starts;
}

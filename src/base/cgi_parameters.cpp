/*
 * Splits request and tag texts into name/value entries kept in three parallel arrays that point
 * into owned copies of those texts. Each URL-encoded or attribute parse copies its text into the
 * next of five buffer slots and cuts it in place with zero bytes. It then decodes names and values
 * with URLDecode before Add appends the pointers. Clear only rewinds the counts and keeps small
 * buffers and arrays for the next parse. SetParameters, Clone, ParseCookies and
 * ParseHeaderVariables build a URL-encoded text and hand it to Parse.
 */
#include "base/cgi_parameters.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "base/out_of_memory.h"
#include "base/output_stream.h"
#include "base/text_util.h"

namespace {

constexpr int kGrowth = 25;
constexpr int kKeptEntries = 4 * kGrowth;  // Clear frees larger entry arrays

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Upper-case hex digits are always accepted and lower-case ones only when asked; anything else,
// the terminating zero included, gives -1.
int HexValue(char c, bool lowerCase) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (lowerCase && c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Searches with memmem, so zero bytes inside a multipart body neither stop nor hide a match.
const char* FindBytes(const char* hay, std::size_t hayLen, const char* needle, std::size_t len) {
  if (len == 0 || hayLen < len) return nullptr;
  return static_cast<const char*>(memmem(hay, hayLen, needle, len));
}

}  // namespace

// Each input character yields at most one output character, so out never overtakes in. For example
// "+" becomes a blank, "%4A" becomes "J", a backslash before a quote is dropped and line feeds are
// removed.
std::size_t URLDecode(char* text, bool lowerCaseHex) {
  if (!text) return 0;
  char* out = text;
  for (const char* in = text; *in; ++in) {
    char c = *in;
    if (c == '+') {
      *out++ = ' ';
    } else if (c == '%') {
      int hi = HexValue(in[1], lowerCaseHex);
      // When the first digit is bad the second is not read, so a "%" just before the terminator
      // reads no further; an incomplete escape keeps its "%" and the scan goes on with the next
      // character.
      int lo = hi < 0 ? -1 : HexValue(in[2], lowerCaseHex);
      if (lo < 0) {
        *out++ = '%';
      } else {
        *out++ = static_cast<char>(hi * 16 + lo);
        in += 2;
      }
    } else if (c == '\\' && in[1] == '"') {
      *out++ = '"';
      ++in;
    } else if (c != '\n') {
      *out++ = c;
    }
  }
  *out = '\0';
  return static_cast<std::size_t>(out - text);
}

void URLEncode(const char* text, std::size_t length, std::string* out) {
  static const char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (std::isalnum(c) || c == '-' || c == '.' || c == '/' || c == '_') {
      out->push_back(static_cast<char>(c));
    } else {
      out->push_back('%');
      out->push_back(kHex[c >> 4]);
      out->push_back(kHex[c & 15]);
    }
  }
}

std::string URLEncode(const char* text) {
  std::string out;
  if (text) URLEncode(text, std::strlen(text), &out);
  return out;
}

CgiParameters::CgiParameters()
    : names_(nullptr),
      values_(nullptr),
      lengths_(nullptr),
      count_(0),
      capacity_(0),
      buffers_{},
      bufferSizes_{},
      bufferCount_(0) {}

CgiParameters::~CgiParameters() {
  for (char* buffer : buffers_) std::free(buffer);
  std::free(names_);
  std::free(values_);
  std::free(lengths_);
}

// Linear scan; with duplicate names the earliest entry wins.
const char* CgiParameters::Find(const char* name) const {
  for (int i = 0; i < count_; ++i)
    if (TextCompare(names_[i], name) == 0) return values_[i];
  return nullptr;
}

const char* CgiParameters::FindFrom(const char* name, int start, bool exact, int* index,
                                     std::int64_t* length) const {
  if (!name || start < 0) return nullptr;
  for (int i = start; i < count_; ++i) {
    // A match that is not exact accepts any name containing `name`, so "id" also matches "userid".
    bool match = exact ? TextCompare(names_[i], name) == 0 : TextFind(names_[i], name) != nullptr;
    if (match) {
      if (index) *index = i;
      if (length) *length = lengths_[i];
      return values_[i];
    }
  }
  return nullptr;
}

const char* CgiParameters::GetName(int index) const {
  return index >= 0 && index < count_ ? names_[index] : nullptr;
}

const char* CgiParameters::GetValue(int index) const {
  return index >= 0 && index < count_ ? values_[index] : nullptr;
}

const char* CgiParameters::GetValue(int index, std::int64_t* length) const {
  if (index < 0 || index >= count_) return nullptr;
  if (length) *length = lengths_[index];
  return values_[index];
}

void CgiParameters::Add(char* name, char* value, std::int64_t length) {
  // The three arrays grow together by kGrowth entries, so one capacity covers all of them; a
  // failed realloc throws out-of-memory.
  if (count_ == capacity_) {
    int cap = capacity_ + kGrowth;
    auto grow = [cap](auto* old) {
      using T = std::remove_pointer_t<decltype(old)>;
      T* p = static_cast<T*>(std::realloc(old, sizeof(T) * cap));
      if (!p) ThrowOutOfMemory();
      return p;
    };
    names_ = grow(names_);
    values_ = grow(values_);
    lengths_ = grow(lengths_);
    capacity_ = cap;
  }
  // Only the pointers are stored, so the name and value must stay valid as long as the entry.
  names_[count_] = name;
  values_[count_] = value;
  lengths_[count_] = length;
  ++count_;
}

char* CgiParameters::StoreBuffer(const char* bytes, std::size_t length) {
  // Reuses the spare buffer in this slot when it has room for the text and its terminator.
  // Otherwise the new buffer is allocated before the old one is freed, so a throw leaves the slot
  // as it was. Every caller first checks that bufferCount_ < kMaxBuffers.
  char*& buffer = buffers_[bufferCount_];
  if (!buffer || bufferSizes_[bufferCount_] < length + 1) {
    char* fresh = static_cast<char*>(AllocOrThrow(length + 1));
    std::free(buffer);
    buffer = fresh;
    bufferSizes_[bufferCount_] = length + 1;
  }
  std::memcpy(buffer, bytes, length);
  buffer[length] = '\0';
  ++bufferCount_;
  return buffer;
}

void CgiParameters::Clear() {
  count_ = 0;
  bufferCount_ = 0;
  for (int i = 0; i < kMaxBuffers; ++i) {
    if (bufferSizes_[i] > kKeptBufferSize) {
      std::free(buffers_[i]);
      buffers_[i] = nullptr;
      bufferSizes_[i] = 0;
    }
  }
  if (capacity_ > kKeptEntries) {
    std::free(names_);
    std::free(values_);
    std::free(lengths_);
    names_ = values_ = nullptr;
    lengths_ = nullptr;
    capacity_ = 0;
  }
  text_.clear();
  if (text_.capacity() > kKeptBufferSize) std::string().swap(text_);
}

void CgiParameters::AppendText(const char* text) {
  // Joins texts with one "&": "a=1" then "b=2" gives "a=1&b=2", and a text already starting with
  // "&" adds none.
  if (!text_.empty() && text[0] != '&') text_.push_back('&');
  text_.append(text);
}

void CgiParameters::Parse(const char* text, bool attributeSyntax) {
  // A set has room for five parsed texts; further texts are ignored whole.
  if (!text || bufferCount_ >= kMaxBuffers) return;
  // The text is recorded before splitting, so GetText shows it undecoded.
  AppendText(text);
  if (attributeSyntax)
    ParseAttributes(text);
  else
    ParseUrlEncoded(text);
}

// For example "a=1&b&c" gives a="1" and b="", whose value shares its terminator; the trailing "c"
// has neither "=" nor "&" and is dropped.
void CgiParameters::ParseUrlEncoded(const char* text) {
  char* p = StoreBuffer(text, std::strlen(text));
  for (;;) {
    while (*p == '&') ++p;
    char* name = p;
    while (*p && *p != '=' && *p != '&') ++p;
    if (!*p) return;  // a trailing name without "=" or "&" is not a parameter
    char* value;
    if (*p == '=') {
      *p++ = '\0';
      value = p;
      while (*p && *p != '&') ++p;
    } else {
      value = p;  // empty value: shares the name's terminator
    }
    bool more = *p != '\0';
    *p = '\0';
    // Decoding runs only after the terminators are written, so an encoded "%26" becomes an "&"
    // inside the value rather than starting a new entry.
    URLDecode(value, false);
    URLDecode(name, false);
    Add(name, value, static_cast<std::int64_t>(std::strlen(value)));
    if (!more) return;
    ++p;
  }
}

// For example 'a="x y" b c="1"' gives a="x y", b="" and c="1"; a last name with nothing after it
// is dropped.
void CgiParameters::ParseAttributes(const char* text) {
  char* p = StoreBuffer(text, std::strlen(text));
  for (;;) {
    while (IsSpace(*p)) ++p;
    char* name = p;
    while (*p && *p != '=' && !IsSpace(*p)) ++p;
    if (!*p) return;
    char* value;
    if (*p == '=') {
      *p++ = '\0';
      while (*p && *p != '"') ++p;
      if (*p) ++p;
      value = p;
      while (*p && !(*p == '"' && p[-1] != '\\')) ++p;
      if (*p) *p++ = '\0';
    } else {
      *p++ = '\0';
      value = p - 1;
    }
    URLDecode(value, false);
    URLDecode(name, false);
    Add(name, value, static_cast<std::int64_t>(std::strlen(value)));
  }
}

// Each part's entry name is its whole header block and its value the bytes after the blank line,
// up to the next boundary line. text_ is emptied, so GetText shows no text afterwards.
void CgiParameters::ParseMultipart(const OutputStream& body, const char* boundary) {
  if (!boundary || !*boundary || bufferCount_ >= kMaxBuffers) return;
  text_.clear();
  std::size_t size = body.GetSize();
  char* base = StoreBuffer(body.Data(), size);
  char* end = base + size;
  std::size_t blen = std::strlen(boundary);
  char* pos = base;
  while (pos < end) {
    const char* b = FindBytes(pos, static_cast<std::size_t>(end - pos), boundary, blen);
    if (!b) return;
    char* p = const_cast<char*>(b) + blen;
    while (p < end && !IsLineEnd(*p)) ++p;
    while (p < end && IsLineEnd(*p)) ++p;
    char* name = p;
    const char* sep = FindBytes(p, static_cast<std::size_t>(end - p), "\r\n\r\n", 4);
    // When nothing follows the closing boundary, no blank line is found and parsing ends here.
    if (!sep) return;
    char* value = const_cast<char*>(sep) + 4;
    *const_cast<char*>(sep) = '\0';
    const char* next = FindBytes(value, static_cast<std::size_t>(end - value), boundary, blen);
    char* valueEnd = end;
    if (next) {
      // The boundary line starts after its dashes; the value ends before the
      // line end that precedes it (CR LF, or a bare LF from lax clients).
      char* line = const_cast<char*>(next);
      while (line > value && line[-1] == '-') --line;
      valueEnd = line;
      if (valueEnd > value && valueEnd[-1] == '\n') --valueEnd;
      if (valueEnd > value && valueEnd[-1] == '\r') --valueEnd;
      pos = line;
    } else {
      pos = end;
    }
    // The length is taken as a difference rather than by strlen, so uploaded values keep zero
    // bytes. For example "abc", CR LF, "--XYZ" with boundary "XYZ" ends at the CR and gives 3.
    std::int64_t length = valueEnd - value;
    *valueEnd = '\0';
    Add(name, value, length);
    if (!next) return;
    // The terminator just written may sit where the boundary line began.
    if (pos == valueEnd) ++pos;
  }
}

void CgiParameters::SetParameters(const char* text, bool attributeSyntax) {
  CgiParameters temp;
  temp.Parse(text, attributeSyntax);
  // Each new entry removes at most one same-named entry by moving the last entry into its place,
  // so the order of the set changes.
  for (int i = 0; i < temp.count_; ++i) {
    for (int j = 0; j < count_; ++j) {
      if (TextCompare(names_[j], temp.names_[i]) == 0) {
        --count_;
        names_[j] = names_[count_];
        values_[j] = values_[count_];
        lengths_[j] = lengths_[count_];
        break;
      }
    }
    // Parsing "name=value" as a text of its own copies it into this set's buffers and takes one of
    // the five slots per entry.
    std::string entry = temp.names_[i];
    entry.push_back('=');
    URLEncode(temp.values_[i], std::strlen(temp.values_[i]), &entry);
    Parse(entry.c_str(), false);
  }
}

CgiParameters* CgiParameters::Clone() const {
  std::string text;
  // Every entry becomes "name=value&", URL-encoded, and the copy parses the whole text in one
  // buffer; the caller owns the returned set.
  for (int i = 0; i < count_; ++i) {
    URLEncode(names_[i], std::strlen(names_[i]), &text);
    text.push_back('=');
    URLEncode(values_[i], static_cast<std::size_t>(lengths_[i]), &text);
    text.push_back('&');
  }
  auto* copy = new CgiParameters;
  copy->Parse(text.c_str(), false);
  return copy;
}

void CgiParameters::CopyFrom(const CgiParameters& source) {
  if (&source == this) return;
  int cap = source.capacity_;
  // At least one element is allocated, so the arrays are not null even for an empty source.
  auto dup = [cap](const auto* src) {
    using T = std::remove_const_t<std::remove_pointer_t<decltype(src)>>;
    T* p = static_cast<T*>(AllocOrThrow(sizeof(T) * (cap ? cap : 1)));
    if (src && cap) std::memcpy(p, src, sizeof(T) * cap);
    return p;
  };
  char** names = dup(source.names_);
  char** values = dup(source.values_);
  std::int64_t* lengths = dup(source.lengths_);
  // The copies are made before the old arrays are freed, so an allocation failure leaves this set
  // unchanged.
  std::free(names_);
  std::free(values_);
  std::free(lengths_);
  names_ = names;
  values_ = values;
  lengths_ = lengths;
  count_ = source.count_;
  capacity_ = cap;
  // Buffers and bufferCount_ are not copied, so the entries still point into the source's buffers.
  text_ = source.text_;
}

void ParseCookies(const char* text, CgiParameters* set) {
  if (!text || !set) return;
  const char* p = TextFind(text, "COOKIE:");
  if (!p) return;
  p += 7;
  std::string collected;
  // For example "COOKIE: a=1; b=2" followed by CR LF collects "a=1&b=2&". Blanks before each
  // cookie are dropped, and Parse still decodes "+" and %XX in the values.
  while (*p && !IsLineEnd(*p)) {
    while (IsBlank(*p)) ++p;
    while (*p && *p != ';' && !IsLineEnd(*p)) collected.push_back(*p++);
    collected.push_back('&');
    if (*p == ';') ++p;
  }
  set->Parse(collected.c_str(), false);
}

void ParseHeaderVariables(const char* text, CgiParameters* set) {
  if (!text || !set) return;
  const char* p = text;
  const char* firstBreak = p + std::strcspn(p, ":\r\n");
  // A first line with no colon before its line end, such as "GET / HTTP/1.1", is skipped; IsSpace
  // below also steps over line breaks and blank lines.
  if (*firstBreak != ':') p = firstBreak;
  std::string collected;
  for (;;) {
    while (IsSpace(*p)) ++p;
    if (!*p) break;
    const char* lineEnd = p + std::strcspn(p, "\r\n");
    const char* colon = static_cast<const char*>(std::memchr(p, ':', lineEnd - p));
    if (!colon) {  // not a header line
      p = lineEnd;
      continue;
    }
    collected.append(p, colon);
    collected.push_back('=');
    const char* v = colon + 1;
    while (v < lineEnd && IsBlank(*v)) ++v;
    // The value is encoded but the name is copied as it is, so ":", "&" or "=" in a value stay
    // part of it after Parse.
    URLEncode(v, static_cast<std::size_t>(lineEnd - v), &collected);
    collected.push_back('&');
    p = lineEnd;
  }
  set->Parse(collected.c_str(), false);
}

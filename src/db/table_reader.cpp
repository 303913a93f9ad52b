#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/result_codes.h"
#include "base/text_util.h"
#include "db/byte_scan.h"
#include "db/file_sink.h"
#include "db/safe_write.h"
#include "db/table.h"
#include "db/table_settings.h"
#include "expr/date_value.h"
#include "expr/time_value.h"
#include "store/state_store.h"

namespace {

// A field-name line longer than this in a header file is refused as malformed.
constexpr std::size_t kMaxHeaderLine = 1 << 20;

// Opens `path` for reading, without waiting on a fifo; -1 when it cannot be
// opened or is a folder.
int OpenForReading(const char* path, struct stat& st) {
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The first line of a header file's bytes from the store, as ReadHeaderLine
// gives it from a file.
bool HeaderLineOf(const std::string& data, std::string& line, bool& tooLong) {
  tooLong = false;
  std::size_t at = data.find_first_of("\r\n");
  if (at != std::string::npos && (data[at] == '\n' || at + 1 < data.size())) {
    if (at > kMaxHeaderLine) {
      tooLong = true;
      return false;
    }
    line = data.substr(0, at + TerminatorLength(data.c_str() + at));
    return true;
  }
  if (data.size() > kMaxHeaderLine) {
    tooLong = true;
    return false;
  }
  line = data;
  if (line.empty() || line.back() != '\r') line += '\r';
  return true;
}

// Reads the first line of a header file, terminator included; a CR is
// supplied when the file has no line end. False when the file cannot be
// opened; `tooLong` is set when the line exceeds kMaxHeaderLine.
bool ReadHeaderLine(const std::string& path, std::string& line, bool& tooLong) {
  tooLong = false;
  if (path.empty()) return false;
  struct stat st;
  int fd = OpenForReading(path.c_str(), st);
  if (fd < 0) return false;
  std::string data;
  char chunk[65536];
  std::size_t scanned = 0;
  bool found = false;
  while (!found && data.size() <= kMaxHeaderLine) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    data.append(chunk, static_cast<std::size_t>(n));
    std::size_t at = data.find_first_of("\r\n", scanned);
    if (at != std::string::npos && (data[at] == '\n' || at + 1 < data.size())) {
      data.resize(at + TerminatorLength(data.c_str() + at));
      found = true;
    }
    scanned = data.size();
  }
  ::close(fd);
  if (!found && data.size() > kMaxHeaderLine) {
    tooLong = true;
    return false;
  }
  if (!found) {
    if (!data.empty() && data.back() == '\r') found = true;  // CR at the very end
    if (!found) data += '\r';
  }
  line = std::move(data);
  return true;
}

bool ReadAll(int fd, char* dest, std::size_t size, std::size_t& got) {
  got = 0;
  while (got < size) {
    ssize_t n = ::read(fd, dest + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

void ReplaceNuls(char* p, std::size_t size) {
  char* end = p + size;
  while ((p = static_cast<char*>(std::memchr(p, '\0', static_cast<std::size_t>(end - p)))))
    *p++ = ' ';
}

// Collapses doubled quotes of [v, stop) in place and terminates the value.
char* CollapseQuotes(char* v, char* stop) {
  char* w = v;
  for (char* r = v; r < stop; ++r) {
    *w++ = *r;
    if (*r == '"' && r + 1 < stop && r[1] == '"') ++r;
  }
  *w = '\0';
  return v;
}

}  // namespace

// ---- loading ----

int Table::Load(const char* path) {
  Clear();
  headerInFile_ = true;
  modified_ = mergeFormat_ = memoryTable_ = writable_ = crlf_ = false;
  if (!path || std::strlen(path) > kMaxPath) return kDBBadFormat;
  path_ = path;
  storePath_.clear();
  if (!*path) return kDBNotFound;
  if (SharedStatePath(path_, &storePath_)) return LoadFromStore();
  RecoverInterruptedWrite(path);
  std::string header;
  bool headerTooLong = false;
  bool hasHeader = ReadHeaderLine(HeaderPathFor(path), header, headerTooLong);
  if (headerTooLong) return kDBBadFormat;
  struct stat st;
  int fd = OpenForReading(path, st);
  if (fd < 0) return kDBNotFound;
  writable_ = ::access(path, W_OK) == 0;
  int rc = ReadText(fd, header, static_cast<std::size_t>(st.st_size));
  ::close(fd);
  if (rc == kDBOk) {
    headerInFile_ = !hasHeader;
    rc = ParseText();
  }
  if (rc != kDBOk) Clear();
  return rc;
}

int Table::LoadFromStore() {
  StateStore& store = CurrentStateStore();
  storeStamp_ = store.Stamp();
  storeVersion_ = headerVersion_ = 0;
  std::string headerPath = HeaderPathFor(storePath_.c_str()), header;
  StoredFile headerFile, file;
  StoreResult rc = headerPath.empty() ? StoreResult::kNotFound : store.Read(headerPath, &headerFile);
  if (rc != StoreResult::kOk && rc != StoreResult::kNotFound) return kDBStoreUnavailable;
  bool hasHeader = rc == StoreResult::kOk;
  bool headerTooLong = false;
  if (hasHeader && !HeaderLineOf(headerFile.bytes, header, headerTooLong)) return kDBBadFormat;
  headerVersion_ = headerFile.version;
  rc = store.Read(storePath_, &file);
  if (rc == StoreResult::kNotFound) return kDBNotFound;
  if (rc != StoreResult::kOk) return kDBStoreUnavailable;
  storeVersion_ = file.version;
  writable_ = true;
  int loaded = TakeText(header, file.bytes);
  if (loaded == kDBOk) {
    headerInFile_ = !hasHeader;
    loaded = ParseText();
  }
  if (loaded != kDBOk) Clear();
  return loaded;
}

bool Table::IsCurrentInStore() const {
  if (storePath_.empty()) return true;
  const StateStore& store = CurrentStateStore();
  return store.IsCurrent(storePath_, storeVersion_, storeStamp_) &&
         store.IsCurrent(HeaderPathFor(storePath_.c_str()), headerVersion_, storeStamp_);
}

int Table::CheckStoreVersions(bool* current) const {
  *current = true;
  if (storePath_.empty()) return kDBOk;
  std::vector<uint64_t> versions;
  StoreResult rc = CurrentStateStore().Versions(
      {storePath_, HeaderPathFor(storePath_.c_str())}, &versions);
  if (rc != StoreResult::kOk) return kDBStoreUnavailable;
  *current = versions[0] == storeVersion_ && versions[1] == headerVersion_;
  return kDBOk;
}

// The text from bytes already read (the store's), as ReadText makes it.
int Table::TakeText(const std::string& header, const std::string& body) {
  text_ = static_cast<char*>(std::malloc(header.size() + body.size() + 1 + kScanPadding));
  if (!text_) return kDBNoMemory;
  std::memcpy(text_, header.data(), header.size());
  std::memcpy(text_ + header.size(), body.data(), body.size());
  textLength_ = header.size() + body.size();
  ReplaceNuls(text_, textLength_);
  std::memset(text_ + textLength_, 0, 1 + kScanPadding);
  return kDBOk;
}

int Table::ReadText(int fd, const std::string& header, std::size_t fileSize) {
  text_ = static_cast<char*>(std::malloc(header.size() + fileSize + 1 + kScanPadding));
  if (!text_) return kDBNoMemory;
  std::memcpy(text_, header.data(), header.size());
  std::size_t got = 0;
  if (!ReadAll(fd, text_ + header.size(), fileSize, got)) return kDBNotFound;
  textLength_ = header.size() + got;
  ReplaceNuls(text_, textLength_);
  std::memset(text_ + textLength_, 0, 1 + kScanPadding);
  return kDBOk;
}

// The first CR of the text decides: followed by LF, lines end with CR LF.
void Table::DetectLineEnd() {
  const char* cr = std::strchr(text_, '\r');
  crlf_ = cr && cr[1] == '\n';
}

int Table::ParseText() {
  char* firstEnd = std::strpbrk(text_, "\r\n");
  DetectLineEnd();
  // A field-name line with a TAB is never the merge format's, whatever the
  // first record starts with.
  if (firstEnd && firstEnd[TerminatorLength(firstEnd)] == '"' &&
      !std::memchr(text_, '\t', static_cast<std::size_t>(firstEnd - text_))) {
    mergeFormat_ = true;
    return ParseMerge();
  }
  return ParseTab();
}

int Table::LoadFromText(const char* text) {
  Clear();
  if (!text) text = "";
  std::size_t n = std::strlen(text);
  text_ = static_cast<char*>(std::malloc(n + 1 + kScanPadding));
  if (!text_) return kDBBadFormat;
  std::memcpy(text_, text, n);
  std::memset(text_ + n, 0, 1 + kScanPadding);
  textLength_ = n;
  memoryTable_ = writable_ = headerInFile_ = true;
  modified_ = mergeFormat_ = false;
  DetectLineEnd();
  int rc = ParseTab();
  if (rc != kDBOk) Clear();
  return rc;
}

void Table::InitNamed(const char* name) {
  Clear();
  path_.assign(name ? name : "", 0, kMaxPath);
  memoryTable_ = true;
  modified_ = mergeFormat_ = false;
}

int Table::ParseTab() {
  char* end = text_ + textLength_;
  char* firstEnd = std::strpbrk(text_, "\r\n");
  if (!firstEnd) firstEnd = end;
  fields_ = static_cast<int>(CountByte(text_, firstEnd, '\t') + 1);
  char* body = firstEnd < end ? firstEnd + TerminatorLength(firstEnd) : end;
  int64_t records = CountLineEnds(body, end);
  // A last line without terminator is a record too.
  if (body < end && !IsLineEnd(end[-1])) ++records;
  int rc = AllocateCells(records);
  if (rc != kDBOk) return rc;
  SplitRows(end);
  return kDBOk;
}

// Ends the row at the terminator `at` (short rows get empty values there)
// and starts the next; returns the byte after the terminator.
char* Table::EndRow(char**& cell, int& col, char* at) {
  std::size_t n = TerminatorLength(at);
  if (col + 1 < fields_) {
    for (int f = col + 1; f < fields_; ++f) *++cell = at;
    MarkChanged();
  }
  at[0] = '\0';
  at[n - 1] = '\0';
  at += n;
  col = 0;
  *++cell = at;  // the spare row after the last record absorbs one start
  return at;
}

// Surplus values stay in the last field, their TABs made spaces; returns
// the line's terminator (or the end).
char* Table::SpaceOutSurplus(char* at, char* end) {
  MarkChanged();
  for (; at < end && !IsLineEnd(*at); ++at) {
    if (*at == '\t') *at = ' ';
  }
  return at;
}

// One walk over the text, a word at a time: every TAB ends a value, every
// line terminator a row. Cells are filled in order through `cell`.
void Table::SplitRows(char* end) {
  int col = 0;
  char* p = text_;  // start of the value being read
  char** cell = cells_;
  *cell = p;
  for (char* w = p;;) {
    char* resume = w + 8;
    for (uint64_t hit = SplitMask(w); hit; hit &= hit - 1) {
      char* at = w + std::countr_zero(hit) / 8;
      if (at < p) continue;  // already consumed (the LF of a CR LF)
      if (at < end && *at == '\t') {
        if (col + 1 < fields_) {
          *at = '\0';
          p = at + 1;
          *++cell = p;
          ++col;
          continue;
        }
        at = SpaceOutSurplus(at, end);
        resume = nullptr;
      }
      if (at >= end) {
        FinishLastRow(cell, col, end);
        return;
      }
      p = EndRow(cell, col, at);
      if (!resume) {
        resume = p;
        break;
      }
    }
    w = resume;
  }
}

// The row being read when the text ends: an unterminated last line, whose
// missing values are empty, or the start noted after the final terminator,
// which is cleared again.
void Table::FinishLastRow(char** cell, int col, char* end) {
  std::size_t index = static_cast<std::size_t>(cell - cells_);
  int64_t row = static_cast<int64_t>(index / static_cast<std::size_t>(fields_));
  if (row > records_) {
    *cell = nullptr;
    return;
  }
  if (col + 1 < fields_) {
    for (int f = col + 1; f < fields_; ++f) *++cell = end;
    MarkChanged();
  }
}

int Table::ParseMerge() {
  char* end = text_ + textLength_;
  char terminator = std::memchr(text_, '\r', textLength_) ? '\r' : '\n';
  char* firstEnd = static_cast<char*>(std::memchr(text_, terminator, textLength_));
  if (!firstEnd) return kDBBadFormat;
  fields_ = static_cast<int>(CountByte(text_, firstEnd, ',') + 1);
  int rc = AllocateCells(CountByte(firstEnd + 1, end, terminator));
  if (rc != kDBOk) return rc;
  Cell(0, 0) = text_;
  int f = 0;
  for (char* c = text_; c < firstEnd; ++c) {
    if (*c == ',') {
      *c = '\0';
      Cell(0, ++f) = c + 1;
    }
  }
  *firstEnd = '\0';
  char* p = firstEnd + 1;
  if (terminator == '\r' && *p == '\n') ++p;
  for (int64_t row = 1; row <= records_; ++row) {
    if ((rc = ParseMergeRecord(p, end, terminator, row)) != kDBOk) return rc;
  }
  return p < end ? kDBBadFormat : kDBOk;
}

int Table::ParseMergeRecord(char*& p, char* end, char terminator, int64_t row) {
  char* lineEnd = static_cast<char*>(std::memchr(p, terminator, static_cast<std::size_t>(end - p)));
  if (!lineEnd || *p != '"') return kDBBadFormat;
  char* v = p + 1;
  for (int f = 0; f + 1 < fields_; ++f) {
    auto* sep = static_cast<char*>(::memmem(v, static_cast<std::size_t>(lineEnd - v), "\",\"", 3));
    if (!sep) return kDBBadMerge;
    Cell(row, f) = CollapseQuotes(v, sep);
    v = sep + 3;
  }
  // The byte before the terminator is the closing quote.
  char* last = lineEnd - 1 < v ? v : lineEnd - 1;
  Cell(row, fields_ - 1) = CollapseQuotes(v, last);
  *lineEnd = '\0';
  p = lineEnd + 1;
  if (terminator == '\r' && p < end && *p == '\n') ++p;
  return kDBOk;
}

#include "db/table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "db/byte_scan.h"
#include "db/db_result.h"
#include "db/file_sink.h"
#include "db/safe_write.h"
#include "db/table_settings.h"
#include "engine/text_util.h"
#include "expr/date_value.h"
#include "expr/time_value.h"

namespace {

constexpr char kGS = 0x1D;  // stored in place of TAB
constexpr char kVT = 0x0B;  // stored in place of CR, LF and CR LF
// A field-name line longer than this in a header file is refused as malformed.
constexpr std::size_t kMaxHeaderLine = 1 << 20;
// The cell array may not exceed this plus 16 bytes per byte of text, so a
// small ragged file cannot demand an absurd amount of memory.
constexpr std::size_t kCellBudget = std::size_t(1) << 30;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Length of the line terminator at p (CR LF counts as one).
std::size_t TerminatorLength(const char* p) { return (p[0] == '\r' && p[1] == '\n') ? 2 : 1; }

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

CKRMDatabase::CKRMDatabase() = default;

CKRMDatabase::~CKRMDatabase() { Clear(); }

void CKRMDatabase::Sanitize(char* value) {
  if (!value) return;
  char* w = value;
  for (const char* r = value; *r; ++r) {
    if (*r == '\t') {
      *w++ = kGS;
    } else if (IsLineEnd(*r)) {
      if (r[0] == '\r' && r[1] == '\n') ++r;
      *w++ = kVT;
    } else {
      *w++ = *r;
    }
  }
  *w = '\0';
}

std::string CKRMDatabase::HeaderPathFor(const char* path) {
  if (!path || !*path || TextEndsWith(path, ".hdr")) return std::string();
  std::string p = path;
  std::string::size_type component = p.find_last_of("/:\\");
  component = component == std::string::npos ? 0 : component + 1;
  std::string::size_type dot = p.rfind('.');
  if (dot != std::string::npos && dot >= component) p.resize(dot);
  return p + ".hdr";
}

// ---- memory management ----

bool CKRMDatabase::OwnsValue(const char* value) const {
  if (!value) return false;
  auto v = reinterpret_cast<std::uintptr_t>(value);
  auto start = reinterpret_cast<std::uintptr_t>(text_);
  return !text_ || v < start || v > start + textLength_;
}

char* CKRMDatabase::CopyValue(const char* value) {
  if (!value) value = "";
  std::size_t n = std::strlen(value);
  char* copy = static_cast<char*>(AllocOrThrow(n + 1));
  std::memcpy(copy, value, n + 1);
  Sanitize(copy);
  hasOwnedValues_ = true;
  return copy;
}

void CKRMDatabase::FreeValues() {
  if (!cells_ || !hasOwnedValues_) return;
  for (int64_t row = 0; row <= records_; ++row) {
    for (int f = 0; f < fields_; ++f) {
      if (OwnsValue(Cell(row, f))) std::free(Cell(row, f));
    }
  }
}

void CKRMDatabase::Clear() {
  FreeValues();
  std::free(cells_);
  std::free(text_);
  cells_ = nullptr;
  text_ = nullptr;
  hasOwnedValues_ = false;
  textLength_ = 0;
  records_ = capacityBase_ = 0;
  fields_ = 0;
}

int CKRMDatabase::AllocateCells(int64_t records) {
  std::size_t rows = static_cast<std::size_t>(records) + 1 + kSpareRows;
  std::size_t fields = static_cast<std::size_t>(fields_);
  std::size_t budget = kCellBudget / sizeof(char*) + 2 * textLength_;
  if (fields == 0 || rows > budget / fields) return kDBNoMemory;
  cells_ = static_cast<char**>(std::calloc(rows * fields, sizeof(char*)));
  if (!cells_) return kDBNoMemory;
  records_ = capacityBase_ = records;
  return kDBOk;
}

// ---- loading ----

int CKRMDatabase::Load(const char* path) {
  Clear();
  headerInFile_ = true;
  modified_ = mergeFormat_ = memoryTable_ = writable_ = crlf_ = false;
  if (!path || std::strlen(path) > kMaxPath) return kDBBadFormat;
  path_ = path;
  if (!*path) return kDBNotFound;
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

int CKRMDatabase::ReadText(int fd, const std::string& header, std::size_t fileSize) {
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
void CKRMDatabase::DetectLineEnd() {
  const char* cr = std::strchr(text_, '\r');
  crlf_ = cr && cr[1] == '\n';
}

int CKRMDatabase::ParseText() {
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

int CKRMDatabase::LoadFromText(const char* text) {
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

void CKRMDatabase::InitNamed(const char* name) {
  Clear();
  path_.assign(name ? name : "", 0, kMaxPath);
  memoryTable_ = true;
  modified_ = mergeFormat_ = false;
}

int CKRMDatabase::ParseTab() {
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
char* CKRMDatabase::EndRow(char**& cell, int& col, char* at) {
  std::size_t n = TerminatorLength(at);
  if (col + 1 < fields_) {
    for (int f = col + 1; f < fields_; ++f) *++cell = at;
    modified_ = true;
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
char* CKRMDatabase::SpaceOutSurplus(char* at, char* end) {
  modified_ = true;
  for (; at < end && !IsLineEnd(*at); ++at) {
    if (*at == '\t') *at = ' ';
  }
  return at;
}

// One walk over the text, a word at a time: every TAB ends a value, every
// line terminator a row. Cells are filled in order through `cell`.
void CKRMDatabase::SplitRows(char* end) {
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
void CKRMDatabase::FinishLastRow(char** cell, int col, char* end) {
  std::size_t index = static_cast<std::size_t>(cell - cells_);
  int64_t row = static_cast<int64_t>(index / static_cast<std::size_t>(fields_));
  if (row > records_) {
    *cell = nullptr;
    return;
  }
  if (col + 1 < fields_) {
    for (int f = col + 1; f < fields_; ++f) *++cell = end;
    modified_ = true;
  }
}

int CKRMDatabase::ParseMerge() {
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

int CKRMDatabase::ParseMergeRecord(char*& p, char* end, char terminator, int64_t row) {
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

int CKRMDatabase::Reload() {
  if (memoryTable_) return kDBOk;
  int rc = Unload(kUnloadCommit);
  if (rc != kDBOk) return rc;
  std::string path = path_;
  return Load(path.c_str());
}

int CKRMDatabase::Unload(int mode) {
  if (mode == kUnloadCommit && Commit() == kDBBadFormat) return kDBBadFormat;
  Clear();
  return kDBOk;
}

// ---- queries ----

const char* CKRMDatabase::NameOfField(int field) const {
  if (!cells_ || field < 0 || field >= fields_) return nullptr;
  return Cell(0, field);
}

int CKRMDatabase::FieldIndex(const char* name) const {
  if (!cells_ || !name) return -1;
  for (int f = 0; f < fields_; ++f) {
    if (TextCompare(Cell(0, f), name) == 0) return f;
  }
  return -1;
}

const char* CKRMDatabase::GetCell(int64_t record, int field) const {
  if (!RowInRange(record) || field < 0 || field >= fields_) return nullptr;
  return Cell(record + 1, field);
}

const char* CKRMDatabase::GetCellByName(int64_t record, const char* name) const {
  return GetCell(record, FieldIndex(name));
}

long CKRMDatabase::GetCellLong(int64_t record, int field) const {
  const char* v = GetCell(record, field);
  return v ? std::strtol(v, nullptr, 10) : 0;
}

long CKRMDatabase::GetCellLong(int64_t record, const char* name) const {
  return GetCellLong(record, FieldIndex(name));
}

double CKRMDatabase::GetCellDouble(int64_t record, int field) const {
  const char* v = GetCell(record, field);
  return v ? std::strtod(v, nullptr) : 0.0;
}

double CKRMDatabase::GetCellDouble(int64_t record, const char* name) const {
  return GetCellDouble(record, FieldIndex(name));
}

int64_t CKRMDatabase::GetCellDate(int64_t record, int field, const char* dateFormat) const {
  const char* v = GetCell(record, field);
  if (!v) return 0;
  std::string order = dateFormat && *dateFormat ? DateOrderFromFormat(dateFormat) : std::string();
  DateValue date;
  if (date.Read(v, order.empty() ? nullptr : order.c_str()) == 0) return 0;
  return date.DayNumber();
}

int64_t CKRMDatabase::GetCellDate(int64_t record, const char* name, const char* dateFormat) const {
  return GetCellDate(record, FieldIndex(name), dateFormat);
}

long CKRMDatabase::GetCellTime(int64_t record, int field) const {
  const char* v = GetCell(record, field);
  if (!v) return 0;
  TimeValue time;
  time.Read(v);
  return time.hour * 3600L + time.minute * 60L + static_cast<long>(time.seconds);
}

long CKRMDatabase::GetCellTime(int64_t record, const char* name) const {
  return GetCellTime(record, FieldIndex(name));
}

int64_t CKRMDatabase::Lookup(const char* keyField, const char* key, const char* returnField,
                             const char** out, bool caseSensitive) const {
  int kf = FieldIndex(keyField);
  if (kf < 0) return -1;
  int rf = FieldIndex(returnField);
  for (int64_t r = 0; r < records_; ++r) {
    if (TextCompare(Cell(r + 1, kf), key, caseSensitive) == 0) {
      if (out) *out = rf < 0 ? nullptr : Cell(r + 1, rf);
      return r;
    }
  }
  return -1;
}

std::size_t CKRMDatabase::MemoryUsage() const {
  return static_cast<std::size_t>(fields_) * static_cast<std::size_t>(records_) * 8 + textLength_;
}

// ---- changes ----

int CKRMDatabase::SetCell(int64_t record, int field, const char* value) {
  if (!RowInRange(record) || field < 0 || field >= fields_) return -1;
  if (!value) value = "";
  char*& cell = Cell(record + 1, field);
  std::size_t n = std::strlen(value);
  if (!cell || n > std::strlen(cell)) {
    char* copy = CopyValue(value);
    if (OwnsValue(cell)) std::free(cell);
    cell = copy;
  } else {
    std::memmove(cell, value, n + 1);
    Sanitize(cell);
  }
  modified_ = true;
  return 0;
}

int CKRMDatabase::SetCellByName(int64_t record, const char* name, const char* value) {
  return SetCell(record, FieldIndex(name), value);
}

int CKRMDatabase::ReplaceRecord(int64_t record, const char* const* values) {
  if (!RowInRange(record) || !values) return -1;
  for (int f = 0; f < fields_; ++f) {
    char* copy = CopyValue(values[f]);
    char*& cell = Cell(record + 1, f);
    if (OwnsValue(cell)) std::free(cell);
    cell = copy;
  }
  modified_ = true;
  return 0;
}

int CKRMDatabase::DeleteRecord(int64_t record) {
  if (!RowInRange(record)) return -1;
  int64_t row = record + 1;
  for (int f = 0; f < fields_; ++f) {
    if (OwnsValue(Cell(row, f))) std::free(Cell(row, f));
  }
  std::size_t width = static_cast<std::size_t>(fields_);
  std::memmove(&Cell(row, 0), &Cell(row + 1, 0),
               static_cast<std::size_t>(records_ - record - 1) * width * sizeof(char*));
  std::memset(&Cell(records_, 0), 0, width * sizeof(char*));
  --records_;
  modified_ = true;
  return 0;
}

// Fills spare row `row` with sanitized copies of the values.
void CKRMDatabase::PutNewRow(int64_t row, const char* const* values) {
  for (int f = 0; f < fields_; ++f) Cell(row, f) = CopyValue(values ? values[f] : nullptr);
}

void CKRMDatabase::GrowInMemory() {
  std::size_t width = static_cast<std::size_t>(fields_);
  std::size_t used = static_cast<std::size_t>(records_ + 1) * width;
  std::size_t rows = static_cast<std::size_t>(records_) + 1 + kSpareRows;
  auto** grown = static_cast<char**>(AllocOrThrow(rows * width * sizeof(char*)));
  std::memset(grown, 0, rows * width * sizeof(char*));
  if (cells_) std::memcpy(grown, cells_, used * sizeof(char*));
  std::free(cells_);
  cells_ = grown;
  capacityBase_ = records_;
}

bool CKRMDatabase::SpareRowsUsedUp() const { return records_ - capacityBase_ >= kSpareRows; }

int CKRMDatabase::AppendRecordInMemory(const char* const* values) {
  if (!cells_ || SpareRowsUsedUp()) GrowInMemory();
  PutNewRow(records_ + 1, values);
  ++records_;
  modified_ = true;
  if (SpareRowsUsedUp()) GrowInMemory();
  return 0;
}

int CKRMDatabase::AppendToFile(const char* const* values) {
  if (memoryTable_) return AppendRecordInMemory(values);
  if (mergeFormat_) {
    modified_ = true;
    Reload();
    // A tab-format row must never go into a file still in the merge format.
    if (mergeFormat_ && writable_) return kDBBadFormat;
  }
  if (!cells_ || SpareRowsUsedUp()) GrowInMemory();
  int64_t row = records_ + 1;
  PutNewRow(row, values);
  int rc = kDBOk;
  if (CurrentTableSettings().autoCommit) rc = AppendLineToFile(row);
  if (rc == kDBOk) {
    ++records_;
    modified_ = true;
  } else {
    for (int f = 0; f < fields_; ++f) {
      std::free(Cell(row, f));
      Cell(row, f) = nullptr;
    }
  }
  if (SpareRowsUsedUp()) Reload();
  return rc;
}

const char* CKRMDatabase::LineEnd() const { return crlf_ ? "\r\n" : "\r"; }

void CKRMDatabase::EmitRow(CFileSink& sink, int64_t row) const {
  for (int f = 0; f < fields_; ++f) {
    if (f > 0) sink.Write("\t", 1);
    char* v = Cell(row, f);
    if (!v) continue;
    std::size_t n = std::strcspn(v, "\t\r\n");
    if (v[n]) {
      Sanitize(v);
      n = std::strlen(v);
    }
    sink.Write(v, n);
  }
  sink.Write(LineEnd());
}

// Appends one row to the file in a single write; a file whose last line has
// no terminator gets one first, and a failed write is cut off again.
int CKRMDatabase::AppendLineToFile(int64_t row) {
  int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return kDBBadFormat;
  off_t size = ::lseek(fd, 0, SEEK_END);
  char last = '\n';
  if (size > 0) {
    int rd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (rd < 0 || ::pread(rd, &last, 1, size - 1) != 1) last = '\n';
    if (rd >= 0) ::close(rd);
  }
  CFileSink sink(fd);
  if (!IsLineEnd(last)) sink.Write(LineEnd());
  EmitRow(sink, row);
  bool ok = sink.Flush() && SyncFile(fd);
  if (!ok && size >= 0) (void)::ftruncate(fd, size);
  ::close(fd);
  return ok ? kDBOk : kDBBadFormat;
}

// ---- writing ----

int CKRMDatabase::Commit() {
  if (!modified_ || !writable_ || memoryTable_) return kDBOk;
  TableWriteSettings settings = CurrentTableSettings();
  int64_t first = headerInFile_ ? 0 : 1;
  int rc = WriteWholeFile(path_.c_str(), settings.safeWrite, settings.fileMode,
                          [this, first](CFileSink& sink) {
                            for (int64_t row = first; row <= records_; ++row) EmitRow(sink, row);
                          });
  // A failed write leaves the file in its old format.
  if (rc == kDBOk) modified_ = mergeFormat_ = false;
  return rc;
}

int CKRMDatabase::RewriteHeaderFile() {
  TableWriteSettings settings = CurrentTableSettings();
  return WriteWholeFile(HeaderPathFor(path_.c_str()).c_str(), settings.safeWrite, settings.fileMode,
                        [this](CFileSink& sink) { EmitRow(sink, 0); });
}

// Rebuilds the cell array with the columns of `sourceOf`: an index names an
// old column kept, -1 a new column filled from `names` (field-name row) or
// `values` (records), in order. Values of dropped columns are freed.
void CKRMDatabase::Rebuild(const std::vector<int>& sourceOf, const char* const* names,
                           const char* const* values) {
  std::size_t width = sourceOf.size();
  std::size_t rows = static_cast<std::size_t>(records_) + 1 + kSpareRows;
  auto** rebuilt = static_cast<char**>(AllocOrThrow(rows * width * sizeof(char*)));
  std::memset(rebuilt, 0, rows * width * sizeof(char*));
  std::vector<bool> kept(static_cast<std::size_t>(fields_), false);
  for (int src : sourceOf) {
    if (src >= 0) kept[static_cast<std::size_t>(src)] = true;
  }
  for (int64_t row = 0; row <= records_; ++row) {
    int added = 0;
    for (std::size_t f = 0; f < width; ++f) {
      int src = sourceOf[f];
      char** out = &rebuilt[static_cast<std::size_t>(row) * width + f];
      *out = src >= 0 ? Cell(row, src) : CopyValue((row == 0 ? names : values)[added++]);
    }
    for (int f = 0; f < fields_; ++f) {
      if (!kept[static_cast<std::size_t>(f)] && OwnsValue(Cell(row, f))) std::free(Cell(row, f));
    }
  }
  std::free(cells_);
  cells_ = rebuilt;
  fields_ = static_cast<int>(width);
  capacityBase_ = records_;
  modified_ = true;
}

// After a change of fields: writes the header file and the table, then
// loads them again for fresh spare rows. A table that could not be written
// keeps the change in memory.
void CKRMDatabase::WriteAndReload() {
  if (memoryTable_) return;
  if (HasHeaderFile()) RewriteHeaderFile();
  if (Commit() != kDBOk || modified_) return;
  std::string path = path_;
  Unload(kUnloadDiscard);
  Load(path.c_str());
}

bool CKRMDatabase::HasHeaderFile() const { return !headerInFile_ && !memoryTable_; }

int CKRMDatabase::AddFields(const char* const* names, const char* const* values, int count) {
  if (!names || !values || count <= 0 || !cells_) return 0;
  std::vector<int> sourceOf;
  for (int f = 0; f < fields_; ++f) sourceOf.push_back(f);
  sourceOf.insert(sourceOf.end(), static_cast<std::size_t>(count), -1);
  Rebuild(sourceOf, names, values);
  WriteAndReload();
  return 1;
}

int CKRMDatabase::DeleteFields(const char* list) {
  modified_ = true;
  if (!list || !cells_) return 1;
  std::vector<bool> selected(static_cast<std::size_t>(fields_), false);
  bool any = false;
  std::string items = list;
  std::string::size_type start = 0;
  while (start <= items.size()) {
    std::string::size_type comma = items.find(',', start);
    if (comma == std::string::npos) comma = items.size();
    int f = comma > start ? FieldIndex(items.substr(start, comma - start).c_str()) : -1;
    if (f >= 0) selected[static_cast<std::size_t>(f)] = any = true;
    start = comma + 1;
  }
  std::vector<int> sourceOf;
  for (int f = 0; f < fields_; ++f) {
    if (!selected[static_cast<std::size_t>(f)]) sourceOf.push_back(f);
  }
  // A table keeps at least one field.
  if (!any || sourceOf.empty()) return 1;
  Rebuild(sourceOf, nullptr, nullptr);
  WriteAndReload();
  return 1;
}

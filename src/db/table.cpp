/*
 * Keeps a table as a grid of C-string pointers, fields_ wide. Row 0 holds the field names, record
 * r sits in row r + 1, and spare rows for appends follow. A cell points either into the loaded
 * text buffer text_ or to a separately allocated copy, and OwnsValue tells the two apart so only
 * copies are freed. Stored values are sanitized so that tabs and line ends cannot split a row or a
 * field. Every change goes through MarkChanged, which sets modified_ and takes a process-wide
 * unique generation; Clear takes one too, so results tied to an older generation no longer match.
 */
#include "db/table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
#include "db/table_settings.h"
#include "expr/date_value.h"
#include "expr/time_value.h"

namespace {

// Generations are unique across all tables of the process.
std::atomic<uint64_t> theLastGeneration{0};

constexpr char kGS = 0x1D;  // stored in place of TAB
constexpr char kVT = 0x0B;  // stored in place of CR, LF and CR LF
// The cell array may not exceed this plus 16 bytes per byte of text, so a
// small ragged file cannot demand an absurd amount of memory.
constexpr std::size_t kCellBudget = std::size_t(1) << 30;

// A value read as a 64-bit integer (leading decimal digits, 0 when none).
int64_t ReadInteger(const char* value) { return value ? std::strtoll(value, nullptr, 10) : 0; }

}  // namespace

Table::Table() = default;

Table::~Table() { Clear(); }

// Works in place because the output never outgrows the input: CR LF collapses into one VT.
// Example: a, TAB, b, CR, LF, c becomes a, GS, b, VT, c.
void Table::Sanitize(char* value) {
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

std::string Table::HeaderPathFor(const char* path) {
  // Gives an empty result for no path or for a path already ending in .hdr. Only a dot in the last
  // component starts an extension: data/people.txt gives data/people.hdr, and dir.v2/people gives
  // dir.v2/people.hdr.
  if (!path || !*path || TextEndsWith(path, ".hdr")) return std::string();
  std::string p = path;
  std::string::size_type component = p.find_last_of("/:\\");
  component = component == std::string::npos ? 0 : component + 1;
  std::string::size_type dot = p.rfind('.');
  if (dot != std::string::npos && dot >= component) p.resize(dot);
  return p + ".hdr";
}

// ---- memory management ----

bool Table::OwnsValue(const char* value) const {
  if (!value) return false;
  auto v = reinterpret_cast<std::uintptr_t>(value);
  auto start = reinterpret_cast<std::uintptr_t>(text_);
  // With no text buffer every value is a copy. Otherwise a pointer from text_ through its
  // terminating byte belongs to the buffer and is never freed.
  return !text_ || v < start || v > start + textLength_;
}

char* Table::CopyValue(const char* value) {
  if (!value) value = "";
  std::size_t n = std::strlen(value);
  char* copy = static_cast<char*>(AllocOrThrow(n + 1));
  std::memcpy(copy, value, n + 1);
  Sanitize(copy);
  // Tells FreeValues there are copies to look for, so tables that were never edited skip the scan.
  hasOwnedValues_ = true;
  return copy;
}

void Table::FreeValues() {
  if (!cells_ || !hasOwnedValues_) return;
  // Row 0 is included because Rebuild can store copied field names there.
  for (int64_t row = 0; row <= records_; ++row) {
    for (int f = 0; f < fields_; ++f) {
      if (OwnsValue(Cell(row, f))) std::free(Cell(row, f));
    }
  }
}

void Table::MarkChanged() {
  modified_ = true;
  generation_ = ++theLastGeneration;
}

void Table::Clear() {
  generation_ = ++theLastGeneration;
  // Values are freed before cells_ and text_ are, because the loop reads cells_ and OwnsValue
  // reads text_.
  FreeValues();
  std::free(cells_);
  std::free(text_);
  cells_ = nullptr;
  text_ = nullptr;
  hasOwnedValues_ = false;
  textLength_ = 0;
  records_ = capacityBase_ = 0;
  fields_ = 0;
  largestField_ = -1;
}

int Table::AllocateCells(int64_t records) {
  // The array holds one header row plus kSpareRows beyond the records. The check divides instead
  // of multiplying rows by fields, so it cannot overflow. The budget counts pointers: 2^30 bytes
  // plus 16 bytes per text byte. Example: 10 fields and 1000 text bytes allow at most 13,421,972
  // rows. calloc leaves every cell null.
  std::size_t rows = static_cast<std::size_t>(records) + 1 + kSpareRows;
  std::size_t fields = static_cast<std::size_t>(fields_);
  std::size_t budget = kCellBudget / sizeof(char*) + 2 * textLength_;
  if (fields == 0 || rows > budget / fields) return kDBNoMemory;
  cells_ = static_cast<char**>(std::calloc(rows * fields, sizeof(char*)));
  if (!cells_) return kDBNoMemory;
  records_ = capacityBase_ = records;
  return kDBOk;
}

int Table::Reload() {
  // A memory table has no file to reload from.
  if (memoryTable_) return kDBOk;
  // A failed commit returns its code and leaves the table loaded.
  int rc = Unload(kUnloadCommit);
  if (rc != kDBOk) return rc;
  std::string path = path_;
  return Load(path.c_str());
}

int Table::Unload(int mode) {
  if (mode == kUnloadCommit) {
    int rc = Commit();
    if (rc != kDBOk) return rc;
  }
  // Any mode but kUnloadCommit drops unsaved changes.
  Clear();
  return kDBOk;
}

// ---- queries ----

const char* Table::NameOfField(int field) const {
  if (!cells_ || field < 0 || field >= fields_) return nullptr;
  return Cell(0, field);
}

int Table::FieldIndex(const char* name) const {
  if (!cells_ || !name) return -1;
  for (int f = 0; f < fields_; ++f) {
    // Returns the first field whose name matches, or -1 when there is no grid, no name or no
    // match.
    if (TextCompare(Cell(0, f), name) == 0) return f;
  }
  return -1;
}

const char* Table::GetCellByName(int64_t record, const char* name) const {
  return GetCell(record, FieldIndex(name));
}

long Table::GetCellLong(int64_t record, int field) const {
  const char* v = GetCell(record, field);
  return v ? std::strtol(v, nullptr, 10) : 0;
}

long Table::GetCellLong(int64_t record, const char* name) const {
  return GetCellLong(record, FieldIndex(name));
}

double Table::GetCellDouble(int64_t record, int field) const {
  const char* v = GetCell(record, field);
  return v ? std::strtod(v, nullptr) : 0.0;
}

double Table::GetCellDouble(int64_t record, const char* name) const {
  return GetCellDouble(record, FieldIndex(name));
}

int64_t Table::GetCellDate(int64_t record, int field, const char* dateFormat) const {
  const char* v = GetCell(record, field);
  if (!v) return 0;
  std::string order = dateFormat && *dateFormat ? DateOrderFromFormat(dateFormat) : std::string();
  DateValue date;
  if (date.Read(v, order.empty() ? nullptr : order.c_str()) == 0) return 0;
  return date.DayNumber();
}

int64_t Table::GetCellDate(int64_t record, const char* name, const char* dateFormat) const {
  return GetCellDate(record, FieldIndex(name), dateFormat);
}

long Table::GetCellTime(int64_t record, int field) const {
  const char* v = GetCell(record, field);
  if (!v) return 0;
  TimeValue time;
  time.Read(v);
  return time.hour * 3600L + time.minute * 60L + static_cast<long>(time.seconds);
}

long Table::GetCellTime(int64_t record, const char* name) const {
  return GetCellTime(record, FieldIndex(name));
}

int64_t Table::Lookup(const char* keyField, const char* key, const char* returnField,
                             const char** out, bool caseSensitive) const {
  int kf = FieldIndex(keyField);
  if (kf < 0) return -1;
  int rf = FieldIndex(returnField);
  for (int64_t r = 0; r < records_; ++r) {
    // Records are scanned in order and the first match wins. The result is the 0-based record,
    // whose cells live in row r + 1. An unknown return field still finds the record but yields a
    // null value.
    if (TextCompare(Cell(r + 1, kf), key, caseSensitive) == 0) {
      if (out) *out = rf < 0 ? nullptr : Cell(r + 1, rf);
      return r;
    }
  }
  return -1;
}

std::size_t Table::MemoryUsage() const {
  // An estimate: 8 bytes per record cell, with the header and spare rows left out, plus the text
  // buffer.
  return static_cast<std::size_t>(fields_) * static_cast<std::size_t>(records_) * 8 + textLength_;
}

int64_t Table::LargestInteger(int field) {
  if (field < 0 || field >= fields_) return 0;
  // Caches the maximum of one field at a time. Setting largestField_ to -1 invalidates it, and
  // PutNewRow raises it on appends. It starts at 0, so a field holding only negative values gives
  // 0.
  if (field != largestField_) {
    largest_ = 0;
    for (int64_t row = 1; row <= records_; ++row) {
      if (const char* v = Cell(row, field)) largest_ = std::max(largest_, ReadInteger(v));
    }
    largestField_ = field;
  }
  return largest_;
}

// ---- changes ----

int Table::SetCell(int64_t record, int field, const char* value) {
  if (!RowInRange(record) || field < 0 || field >= fields_) return -1;
  if (!value) value = "";
  char*& cell = Cell(record + 1, field);
  std::size_t n = std::strlen(value);
  // A value no longer than the current one is written over it in place; memmove is used because
  // `value` may lie inside the cell. Otherwise the copy is made before the old cell is freed, so a
  // `value` pointing into that cell stays readable. Cells in the text buffer are overwritten or
  // replaced, never freed.
  if (!cell || n > std::strlen(cell)) {
    char* copy = CopyValue(value);
    if (OwnsValue(cell)) std::free(cell);
    cell = copy;
  } else {
    std::memmove(cell, value, n + 1);
    Sanitize(cell);
  }
  // Only the cached field needs its maximum recomputed.
  if (field == largestField_) largestField_ = -1;
  MarkChanged();
  return 0;
}

int Table::SetCellByName(int64_t record, const char* name, const char* value) {
  return SetCell(record, FieldIndex(name), value);
}

int Table::ReplaceRecord(int64_t record, const char* const* values) {
  // `values` needs fields_ entries, and null entries become empty; each copy is made before the
  // old cell is freed.
  if (!RowInRange(record) || !values) return -1;
  for (int f = 0; f < fields_; ++f) {
    char* copy = CopyValue(values[f]);
    char*& cell = Cell(record + 1, f);
    if (OwnsValue(cell)) std::free(cell);
    cell = copy;
  }
  largestField_ = -1;
  MarkChanged();
  return 0;
}

int Table::DeleteRecord(int64_t record) {
  if (!RowInRange(record)) return -1;
  int64_t row = record + 1;
  for (int f = 0; f < fields_; ++f) {
    if (OwnsValue(Cell(row, f))) std::free(Cell(row, f));
  }
  std::size_t width = static_cast<std::size_t>(fields_);
  // Later rows move up one and the old last row is zeroed. Example: with 3 records, deleting
  // record 1 moves row 3 to row 2 and clears row 3. capacityBase_ stays the same, so the freed row
  // adds to the spare room.
  std::memmove(&Cell(row, 0), &Cell(row + 1, 0),
               static_cast<std::size_t>(records_ - record - 1) * width * sizeof(char*));
  std::memset(&Cell(records_, 0), 0, width * sizeof(char*));
  --records_;
  largestField_ = -1;
  MarkChanged();
  return 0;
}

// Fills spare row `row` with sanitized copies of the values.
void Table::PutNewRow(int64_t row, const char* const* values) {
  for (int f = 0; f < fields_; ++f) Cell(row, f) = CopyValue(values ? values[f] : nullptr);
  // Keeps the cached maximum current without a rescan.
  if (largestField_ >= 0) largest_ = std::max(largest_, ReadInteger(Cell(row, largestField_)));
}

void Table::GrowInMemory() {
  std::size_t width = static_cast<std::size_t>(fields_);
  // Only the used rows are copied and the rest of the new array is zeroed; resetting capacityBase_
  // makes kSpareRows rows spare again.
  std::size_t used = static_cast<std::size_t>(records_ + 1) * width;
  std::size_t rows = static_cast<std::size_t>(records_) + 1 + kSpareRows;
  auto** grown = static_cast<char**>(AllocOrThrow(rows * width * sizeof(char*)));
  std::memset(grown, 0, rows * width * sizeof(char*));
  if (cells_) std::memcpy(grown, cells_, used * sizeof(char*));
  std::free(cells_);
  cells_ = grown;
  capacityBase_ = records_;
}

// Counts the records added since the last grow; deletions make the count smaller.
bool Table::SpareRowsUsedUp() const { return records_ - capacityBase_ >= kSpareRows; }

int Table::AppendRecordInMemory(const char* const* values) {
  // Grows before writing when there is no array or no spare row left.
  if (!cells_ || SpareRowsUsedUp()) GrowInMemory();
  PutNewRow(records_ + 1, values);
  ++records_;
  MarkChanged();
  // Growing again after the last spare is taken leaves at least one row after the last record on
  // return.
  if (SpareRowsUsedUp()) GrowInMemory();
  return 0;
}

// Rebuilds the cell array with the columns of `sourceOf`: an index names an
// old column kept, -1 a new column filled from `names` (field-name row) or
// `values` (records), in order. Values of dropped columns are freed.
void Table::Rebuild(const std::vector<int>& sourceOf, const char* const* names,
                           const char* const* values) {
  largestField_ = -1;
  // The same `values` entries feed every record: new column k gets values[k] in each record row
  // and names[k] in row 0. DeleteFields passes null for both and adds no -1 entries.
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
    // Kept pointers move into the new array unchanged, so only the owned values of dropped columns
    // are freed.
    for (int f = 0; f < fields_; ++f) {
      if (!kept[static_cast<std::size_t>(f)] && OwnsValue(Cell(row, f))) std::free(Cell(row, f));
    }
  }
  std::free(cells_);
  cells_ = rebuilt;
  fields_ = static_cast<int>(width);
  capacityBase_ = records_;
  MarkChanged();
}

// Field names live in a separate header file only for a file table whose data file lacks them.
bool Table::HasHeaderFile() const { return !headerInFile_ && !memoryTable_; }

int Table::AddFields(const char* const* names, const char* const* values, int count) {
  // Returns 0 when nothing can be added and 1 otherwise, whatever the write gives. New fields
  // follow the existing ones.
  if (!names || !values || count <= 0 || !cells_) return 0;
  std::vector<int> sourceOf;
  for (int f = 0; f < fields_; ++f) sourceOf.push_back(f);
  sourceOf.insert(sourceOf.end(), static_cast<std::size_t>(count), -1);
  Rebuild(sourceOf, names, values);
  WriteAndReload();
  return 1;
}

int Table::DeleteFields(const char* list) {
  // The generation is bumped even when nothing is deleted, and the result is always 1.
  MarkChanged();
  if (!list || !cells_) return 1;
  std::vector<bool> selected(static_cast<std::size_t>(fields_), false);
  bool any = false;
  std::string items = list;
  std::string::size_type start = 0;
  // Names are split at commas without trimming; unknown, empty and repeated names are ignored.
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

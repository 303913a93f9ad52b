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

int Table::AppendToFile(const char* const* values) {
  if (memoryTable_) return AppendRecordInMemory(values);
  if (mergeFormat_) {
    MarkChanged();
    Reload();
    // A tab-format row must never go into a file still in the merge format.
    if (mergeFormat_ && writable_) return kDBBadFormat;
  }
  if (!cells_ || SpareRowsUsedUp()) GrowInMemory();
  int64_t row = records_ + 1;
  PutNewRow(row, values);
  int rc = kDBOk;
  bool autoCommit = CurrentTableSettings().autoCommit;
  if (autoCommit) rc = AppendLineToFile(row);
  if (rc == kDBOk) {
    bool wasModified = modified_;
    ++records_;
    MarkChanged();
    // The store holds exactly what memory holds now: nothing left to write.
    if (autoCommit && !storePath_.empty() && !wasModified) modified_ = false;
  } else {
    for (int f = 0; f < fields_; ++f) {
      std::free(Cell(row, f));
      Cell(row, f) = nullptr;
    }
    largestField_ = -1;
  }
  if (SpareRowsUsedUp()) Reload();
  return rc;
}

const char* Table::LineEnd() const { return crlf_ ? "\r\n" : "\r"; }

void Table::EmitRow(FileSink& sink, int64_t row) const {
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
int Table::AppendLineToFile(int64_t row) {
  if (!storePath_.empty()) {
    std::string line;
    FileSink sink(&line);
    EmitRow(sink, row);
    sink.Flush();
    StoreResult rc = CurrentStateStore().Append(storePath_, line, LineEnd(), &storeVersion_);
    if (rc == StoreResult::kOk) return kDBOk;
    return rc == StoreResult::kConnectionLost || rc == StoreResult::kUnavailable ? kDBStoreUnavailable
                                                                                : kDBBadFormat;
  }
  int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return kDBBadFormat;
  off_t size = ::lseek(fd, 0, SEEK_END);
  char last = '\n';
  if (size > 0) {
    int rd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (rd < 0 || ::pread(rd, &last, 1, size - 1) != 1) last = '\n';
    if (rd >= 0) ::close(rd);
  }
  FileSink sink(fd);
  if (!IsLineEnd(last)) sink.Write(LineEnd());
  EmitRow(sink, row);
  bool ok = sink.Flush() && SyncFile(fd);
  if (!ok && size >= 0) (void)::ftruncate(fd, size);
  ::close(fd);
  return ok ? kDBOk : kDBBadFormat;
}

// ---- writing ----

int Table::Commit() {
  if (!modified_ || !writable_ || memoryTable_) return kDBOk;
  TableWriteSettings settings = CurrentTableSettings();
  int64_t first = headerInFile_ ? 0 : 1;
  if (!storePath_.empty()) {
    std::string bytes;
    FileSink sink(&bytes);
    for (int64_t row = first; row <= records_; ++row) EmitRow(sink, row);
    sink.Flush();
    // Written only over the version read: a change made meanwhile without
    // the table's lock is never overwritten unseen.
    StoreResult stored = CurrentStateStore().Replace(storePath_, bytes, storeVersion_, &storeVersion_);
    if (stored != StoreResult::kOk) {
      return stored == StoreResult::kConnectionLost || stored == StoreResult::kUnavailable
                 ? kDBStoreUnavailable
                 : kDBBadFormat;
    }
    modified_ = mergeFormat_ = false;
    return kDBOk;
  }
  int rc = WriteWholeFile(path_.c_str(), settings.safeWrite, settings.fileMode,
                          [this, first](FileSink& sink) {
                            for (int64_t row = first; row <= records_; ++row) EmitRow(sink, row);
                          });
  // A failed write leaves the file in its old format.
  if (rc == kDBOk) modified_ = mergeFormat_ = false;
  return rc;
}

int Table::RewriteHeaderFile() {
  if (!storePath_.empty()) {
    std::string bytes;
    FileSink sink(&bytes);
    EmitRow(sink, 0);
    sink.Flush();
    StoreResult rc = CurrentStateStore().Replace(HeaderPathFor(storePath_.c_str()), bytes,
                                                 kAnyVersion, &headerVersion_);
    return rc == StoreResult::kOk ? kDBOk : kDBBadFormat;
  }
  TableWriteSettings settings = CurrentTableSettings();
  return WriteWholeFile(HeaderPathFor(path_.c_str()).c_str(), settings.safeWrite, settings.fileMode,
                        [this](FileSink& sink) { EmitRow(sink, 0); });
}

// After a change of fields: writes the header file and the table, then
// loads them again for fresh spare rows. A table that could not be written
// keeps the change in memory.
void Table::WriteAndReload() {
  if (memoryTable_) return;
  if (HasHeaderFile()) RewriteHeaderFile();
  if (Commit() != kDBOk || modified_) return;
  std::string path = path_;
  Unload(kUnloadDiscard);
  Load(path.c_str());
}

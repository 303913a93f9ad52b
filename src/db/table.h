// Table: one flat-file table held wholly in memory. The file is read
// into one buffer that is split in place; cells point into it, and only
// changed values get buffers of their own, owned by the table.
//
// Record numbers and field indices are 0-based; field index -1 stands for a
// field that does not exist. Operations that load or write return the codes
// of base/result_codes.h. A table object is not thread-safe: shared tables are
// used under their lock (db/db_cache.h). File tables must be unloaded before
// they are destroyed; the destructor frees memory only and never writes.
// Reading and parsing live in table_reader.cpp, writing and appending in
// table_writer.cpp, the cells and their changes in table.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class FileSink;

class Table {
 public:
  // Unload modes.
  enum { kUnloadDiscard = 0, kUnloadCommit = 1 };
  static constexpr std::size_t kMaxPath = 255;
  // Spare rows kept after the last record so appends do not copy.
  static constexpr int64_t kSpareRows = 1000;

  Table();
  virtual ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Unload(1), then Load from the same path.
  virtual int Reload();
  // Appends a record (one value per field, null reads as empty) to a file
  // table; returns 0 or -1.
  virtual int AppendRecord(const char* const* values) = 0;

  // Reads the file and its companion ".hdr" file. On failure the table is
  // empty.
  int Load(const char* path);
  // Memory tables: InitNamed gives the name, LoadFromText parses a copy of
  // the text in the tab format. Memory tables are never written to a file.
  void InitNamed(const char* name);
  int LoadFromText(const char* text);
  // Mode 1 commits first and gives up (-1, nothing freed) when that fails.
  int Unload(int mode);
  // Writes the table to its file when it is modified and writable.
  int Commit();

  int64_t NumRecords() const { return records_; }
  int NumFields() const { return fields_; }
  const char* GetPath() const { return path_.c_str(); }
  bool IsWritable() const { return writable_; }
  bool IsMemoryTable() const { return memoryTable_; }
  bool IsModified() const { return modified_; }
  // Names the table's current content: a number no other content of any
  // table had, so data derived from a table (an index) can tell that it is
  // still current.
  uint64_t Generation() const { return generation_; }
  bool IsMergeFormat() const { return mergeFormat_; }
  // The table's files live in the shared state store (store/state_store.h),
  // not in this host's folder.
  bool InStore() const { return !storePath_.empty(); }
  const std::string& StorePath() const { return storePath_; }
  // Nothing announced a newer version of the table or its header since they
  // were read from the store (always true for a table in a folder).
  bool IsCurrentInStore() const;
  // Asks the store whether the table and its header are still the versions
  // read: `*current` receives the answer; kDBStoreUnavailable when the store
  // cannot tell.
  int CheckStoreVersions(bool* current) const;
  bool IsCRLF() const { return crlf_; }

  const char* NameOfField(int field) const;
  int FieldIndex(const char* name) const;
  const char* GetCell(int64_t record, int field) const {
    if (!RowInRange(record) || field < 0 || field >= fields_) return nullptr;
    return Cell(record + 1, field);
  }
  const char* GetCellByName(int64_t record, const char* name) const;
  long GetCellLong(int64_t record, int field) const;
  long GetCellLong(int64_t record, const char* name) const;
  double GetCellDouble(int64_t record, int field) const;
  double GetCellDouble(int64_t record, const char* name) const;
  // The value read as a date in the order of the reading format `dateFormat`
  // (null or empty: the ReadDateFormat preference), as its day number.
  int64_t GetCellDate(int64_t record, int field, const char* dateFormat) const;
  int64_t GetCellDate(int64_t record, const char* name, const char* dateFormat) const;
  // The value read as a time of day, in seconds since midnight.
  long GetCellTime(int64_t record, int field) const;
  long GetCellTime(int64_t record, const char* name) const;
  // Number of the first record whose key field equals `key`; sets `*out` to
  // that record's `returnField` value (null when no such field). -1 when the
  // key field is unknown or nothing matches.
  int64_t Lookup(const char* keyField, const char* key, const char* returnField, const char** out,
                 bool caseSensitive) const;
  std::size_t MemoryUsage() const;
  // The largest value of `field` read as a 64-bit integer, 0 when none is
  // above 0 (the base of autonumbers). Remembered, and kept up to date by
  // appends, until another change; call it where changes are allowed (under
  // the write lock, or on a memory table).
  int64_t LargestInteger(int field);

  int SetCell(int64_t record, int field, const char* value);
  int SetCellByName(int64_t record, const char* name, const char* value);
  int ReplaceRecord(int64_t record, const char* const* values);
  int AppendRecordInMemory(const char* const* values);
  int DeleteRecord(int64_t record);
  int AddFields(const char* const* names, const char* const* values, int count);
  int DeleteFields(const char* list);

  // Rewrites TAB as GS (0x1D) and CR LF, CR or LF as VT (0x0B), in place.
  static void Sanitize(char* value);
  // The companion header path of a table path; empty when there is none.
  static std::string HeaderPathFor(const char* path);

 protected:
  // The file-table append, for the derived class that implements it.
  int AppendToFile(const char* const* values);

 private:
  int ReadText(int fd, const std::string& header, std::size_t fileSize);
  int LoadFromStore();
  int TakeText(const std::string& header, const std::string& body);
  int ParseText();
  void DetectLineEnd();
  int ParseTab();
  void SplitRows(char* end);
  char* EndRow(char**& cell, int& col, char* at);
  char* SpaceOutSurplus(char* at, char* end);
  void FinishLastRow(char** cell, int col, char* end);
  int ParseMerge();
  int ParseMergeRecord(char*& p, char* end, char terminator, int64_t row);
  int AllocateCells(int64_t records);
  void Clear();
  // Sets the modified flag and starts a new generation.
  void MarkChanged();
  void FreeValues();
  bool OwnsValue(const char* value) const;
  char* CopyValue(const char* value);
  char*& Cell(int64_t row, int field) const { return cells_[row * fields_ + field]; }
  bool RowInRange(int64_t record) const { return record >= 0 && record < records_; }
  bool SpareRowsUsedUp() const;
  bool HasHeaderFile() const;
  const char* LineEnd() const;
  void PutNewRow(int64_t row, const char* const* values);
  void GrowInMemory();
  void EmitRow(FileSink& sink, int64_t row) const;
  int AppendLineToFile(int64_t row);
  int RewriteHeaderFile();
  void WriteAndReload();
  void Rebuild(const std::vector<int>& sourceOf, const char* const* names,
               const char* const* values);

  int64_t records_ = 0;          // number of records
  int64_t capacityBase_ = 0;     // record count when the cell array was allocated
  int fields_ = 0;               // number of fields
  bool headerInFile_ = true;     // field names are the file's first line
  bool modified_ = false;        // changed since the last load or write
  uint64_t generation_ = 0;      // content generation (Generation())
  bool mergeFormat_ = false;     // loaded from the comma-quoted format
  char* text_ = nullptr;         // whole text, split in place; owned
  std::size_t textLength_ = 0;   // bytes in text_ (without the final NUL)
  char** cells_ = nullptr;       // (capacityBase_ + 1001) rows of fields_ values; owned
  std::string path_;             // path as given to Load, or the memory table's name
  bool crlf_ = false;            // lines are written with CR LF
  bool writable_ = false;        // the file was writable when loaded
  bool memoryTable_ = false;     // made from text, no file behind it
  bool hasOwnedValues_ = false;  // some value lies outside text_ (set by every copy)
  int largestField_ = -1;        // field whose largest integer is remembered; -1: none
  int64_t largest_ = 0;          // that largest integer
  std::string storePath_;        // the file's path in the shared store; empty: a local file
  uint64_t storeVersion_ = 0;    // the store's version of the file as read or last written
  uint64_t headerVersion_ = 0;   // the same of the ".hdr" file (0: none)
  uint64_t storeStamp_ = 0;      // the store's change stamp taken before reading
};

// The class of every table object the engine creates.
class FileTable : public Table {
 public:
  int AppendRecord(const char* const* values) override { return AppendToFile(values); }
};

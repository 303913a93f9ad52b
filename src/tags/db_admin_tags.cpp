// The tags that read and manage tables: [lookup ...] writes one value of a
// matching record; LISTDATABASES walks the cached tables and LISTFIELDS the
// fields of one; [commitdatabase], [closedatabase] and [flushdatabases] write
// and close cached tables; [deletetable] drops a memory table of the page.
#include <limits.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/cgi_parameters.h"
#include "base/file_names.h"
#include "base/output_stream.h"
#include "base/request_data.h"
#include "base/sandbox_access.h"
#include "base/text_util.h"
#include "db/table.h"
#include "engine/application_context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/tag_registry.h"
#include "engine/value_params.h"
#include "tags/shared/db_tag_support.h"
#include "tags/shared/iterating_context.h"

namespace {

constexpr const char* kWriteFailed = "the table could not be written to its file";

// [lookup db=|table= value= lookInField= returnField= notFound= case=]
const char* LookupValue(CApplicationContext& app, const char* afterName, OutputStream* output,
                        CContext* caller) {
  ValueParams params(&app, afterName, output, caller);
  const char* db = params.Find("db");
  const char* tableName = params.Find("table");
  const char* value = params.Find("value");
  const char* keyField = params.Find("lookInField");
  const char* returnField = params.Find("returnField");
  if (!output || (!db && !tableName) || !value || !keyField || !returnField) {
    return params.Next();
  }
  const bool caseSensitive = !IsSwitchOff(params.Find("case"));
  DBLocker locker(DatabaseCache());
  std::string message;
  const Table* table = db ? OpenTagDatabase(&app, caller, locker, db, RwLock::kRead, &message)
                                 : FindMemoryTable(caller, tableName);
  if (!table && db) {
    ReportError(&app, output, kErrDBError, db, message.c_str());
    return params.Next();
  }
  if (!table) {
    ReportError(&app, output, kErrTableNotFound, tableName, "LOOKUP");
    return params.Next();
  }
  const char* found = nullptr;
  if (table->Lookup(keyField, value, returnField, &found, caseSensitive) < 0) {
    StreamWrite(output, params.Find("notFound"));
  } else {
    StreamWrite(output, found);
  }
  return params.Next();
}

// One cached table as LISTDATABASES shows it.
struct ListedTable {
  std::string path;
  int64_t records;
  int fields;
  std::size_t memory;
};

// LISTDATABASES: its body once per cached table the page may see.
class CListDatabasesContext : public CIteratingContext {
 public:
  CListDatabasesContext(CContext* parent, const char* name)
      : CIteratingContext(parent, name, kKeywords) {}

 private:
  enum Keyword : std::size_t {
    kName,
    kNumRecords,
    kNumFields,
    kIndex,
    kWriteLock,
    kReadLocks,
    kMemoryUsage
  };
  static constexpr KeywordTable kKeywords{"NAME",      "NUMRECORDS", "NUMFIELDS",  "INDEX",
                                          "WRITELOCK", "READLOCKS",  "MEMORYUSAGE"};

  bool Open(OutputStream&) override {
    DatabaseCache().ForEach([this](CachedTable* item) {
      if (!CheckFileAccess(item->Path(), false, false) || !item->Lock(RwLock::kRead)) return true;
      if (const Table* t = item->Table()) {
        tables_.push_back({item->Path(), t->NumRecords(), t->NumFields(), t->MemoryUsage()});
      }
      item->Unlock();
      return true;
    });
    return true;
  }
  std::size_t Count() override { return tables_.size(); }
  void Select(std::size_t item, OutputStream&) override { current_ = &tables_[item]; }
  // WRITELOCK and READLOCKS write nothing.
  void Write(std::size_t keyword, OutputStream& output) override {
    if (keyword == kName) StreamWrite(&output, current_->path);
    if (keyword == kNumRecords) StreamWriteInt(&output, current_->records);
    if (keyword == kNumFields) StreamWriteInt(&output, current_->fields);
    if (keyword == kMemoryUsage) StreamWriteInt(&output, static_cast<int64_t>(current_->memory));
  }

  std::vector<ListedTable> tables_;       // recorded before the body runs
  const ListedTable* current_ = nullptr;  // the table the body shows
};

// LISTFIELDS: its body once per field of a table ("path", "db" or the whole
// parameter text), or the report of its SQL form.
class CListFieldsContext : public CIteratingContext {
 public:
  CListFieldsContext(CContext* parent, const char* name)
      : CIteratingContext(parent, name, kKeywords) {}

  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    if (!output) return SkipContent(this, text, caller);
    // The form is told by how the parameter text starts; attribute
    // parameters are read by name.
    const char* all = Params()->GetText();
    const bool attributes = syntax.attributeParams;
    auto startsWith = [&](const char* name, const char* prefix) {
      return attributes ? Param(name) != nullptr : TextBeginsWith(all, prefix);
    };
    if (!*all || startsWith("CONN_REF", "CONN_REF=") || startsWith("REF", "REF=")) {
      ListSqlFields(output);
      return SkipContent(this, text, caller);
    }
    DBLocker locker(DatabaseCache());
    std::string message;
    const char* tableName;
    if (startsWith("PATH", "PATH=")) {
      tableName = Param("PATH");
      table_ = OpenTagDatabaseByPath(this, caller, locker, tableName, RwLock::kRead, &message);
    } else {
      tableName = attributes || TextBeginsWith(all, "DB=") ? Param("DB") : all;
      table_ =
          OpenTagDatabase(this, caller, locker, tableName ? tableName : "", RwLock::kRead, &message);
    }
    if (!table_) {
      ReportError(this, output, kErrDBError, tableName, message.c_str());
      return SkipContent(this, text, caller);
    }
    // A table without fields has always ended the page's text here, as if
    // the closing tag were missing.
    if (table_->NumFields() == 0) return nullptr;
    return RunItems(text, *output, caller);
  }

 private:
  enum Keyword : std::size_t { kFieldName, kIndex };
  static constexpr KeywordTable kKeywords{"FIELDNAME", "INDEX"};

  std::size_t Count() override { return static_cast<std::size_t>(table_->NumFields()); }
  void Select(std::size_t item, OutputStream&) override { field_ = static_cast<int>(item); }
  void Write(std::size_t, OutputStream& output) override {
    StreamWrite(&output, table_->NameOfField(field_));
  }

  // No database type connects, so no SQL connection or result has a name
  // and the SQL form never finds fields to list. It needs no SQL library.
  void ListSqlFields(OutputStream* output) {
    const char* ref = Param("CONN_REF");
    if (!ref) ref = Param("REF");
    if (!ref && !FindContextNamed(parent, "SQLRESULT")) {
      StreamWrite(output, "Error:  SQLREF name, or containing SQLResult context not found. <br>");
      return;
    }
    ReportError(this, output, kErrDBError, ref ? ref : "", "");
  }

  const Table* table_ = nullptr;  // the table while the body runs; not owned
  int field_ = 0;                 // the field the body shows
};

// [commitdatabase name]: writes a cached table's changes to its file.
const char* CommitDatabaseValue(CApplicationContext& app, const char* afterName,
                                OutputStream* output, CContext* caller) {
  ValueParams params(&app, afterName, output, caller);
  if (!output) return params.Next();
  const char* name = params.Text();
  if (TextBeginsWith(name, "DB=")) name += 3;
  DBLocker locker(DatabaseCache());
  std::string message;
  Table* table = OpenTagDatabase(&app, caller, locker, name, RwLock::kWrite, &message);
  if (!table) {
    ReportError(&app, output, kErrDBError, name, message.c_str());
  } else if (table->Commit() != 0) {
    ReportError(&app, output, kErrDBError, name, kWriteFailed);
  }
  return params.Next();
}

// [closedatabase db=...&commit=F]: closes an unused cached table, keeping
// its changes unless commit is off.
const char* CloseDatabaseValue(CApplicationContext& app, const char* afterName,
                               OutputStream* output, CContext* caller) {
  ValueParams params(&app, afterName, output, caller);
  if (!output) return params.Next();
  const char* name = params.FindOrWhole("db");
  const int mode = IsSwitchOff(params.Find("commit")) ? Table::kUnloadDiscard
                                                      : Table::kUnloadCommit;
  RequestData* request = CurrentRequest();
  std::string path;
  // The engine's own table names lead where LOOKUP and SEARCH opened them.
  if (!MapPageDatabaseName(ResolveFileName(request ? request->sourceFile : "", name,
                                           request ? request->docRootPrefix : ""),
                           &path)) {
    return params.Next();
  }
  if (!CheckFileAccess(path.c_str(), false, true)) return params.Next();
  if (path.size() > Table::kMaxPath) path.resize(Table::kMaxPath);
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved)) DatabaseCache().Flush(String(resolved), mode);
  return params.Next();
}

// [flushdatabases]: closes every unused table the page may see, keeping changes.
const char* FlushDatabasesValue(CApplicationContext& app, const char* afterName,
                                OutputStream* output, CContext* caller) {
  ValueParams params(&app, afterName, output, caller, true);
  if (output) FlushAllDatabases();
  return params.Next();
}

// [deletetable name]: removes a memory table of the page.
const char* DeleteTableValue(CApplicationContext& app, const char* afterName, OutputStream* output,
                             CContext* caller) {
  ValueParams params(&app, afterName, output, caller);
  if (!output) return params.Next();
  const char* name = params.FindOrWhole("TABLE");
  if (!RemoveMemoryTable(caller, name)) {
    ReportError(&app, output, kErrTableNotFound, name, "DELETETABLE");
  }
  return params.Next();
}

const TagEntry kAdminTags[] = {
    {"LISTDATABASES", MakeTag<CListDatabasesContext>},
    {"LISTFIELDS", MakeTag<CListFieldsContext>},
};
const TagFamily kAdminFamily(kAdminTags);

const ApplicationValueEntry kAdminValues[] = {
    {"LOOKUP", LookupValue, 270},
    {"COMMITDATABASE", CommitDatabaseValue, 250},
    {"CLOSEDATABASE", CloseDatabaseValue, 240},
    {"FLUSHDATABASES", FlushDatabasesValue, 220},
    {"DELETETABLE", DeleteTableValue, 100},
};
const ApplicationValueFamily kAdminValueFamily(kAdminValues);

}  // namespace

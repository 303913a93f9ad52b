// The tags that change tables: APPEND adds a record built from its body,
// REPLACE changes (or appends) the records its criteria find, ADDFIELDS adds
// fields; the values [delete ...] and [deletefields ...] remove records and
// fields. Changes are made under the table's write lock.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "base/result_codes.h"
#include "base/text_util.h"
#include "db/search.h"
#include "db/table.h"
#include "engine/application_context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/html_form_context.h"
#include "engine/tag_grammar.h"
#include "engine/tag_registry.h"
#include "engine/value_params.h"
#include "tags/shared/db_tag_support.h"
#include "tags/shared/skip_content.h"

namespace {

constexpr const char* kNeedsTable = "db or a table";
constexpr const char* kAppendFailed = "the record could not be written to the file";
constexpr const char* kWriteFailed = "the table could not be written to its file";

// Where the table of a changing tag comes from.
struct TableTarget {
  Table* table = nullptr;  // null when it could not be had
  bool reported = false;          // the failure has been reported
};

// Opens "db" (wins) or the memory table "table" for a change; reports the
// failures by name with `verb` and `tagName` (kErrDBReadOnly).
TableTarget OpenForChange(CContext* tag, CContext* caller, DBLocker& locker, const char* db,
                          const char* tableName, OutputStream* output, const char* verb,
                          const char* tagName) {
  TableTarget target;
  target.reported = true;
  if (db) {
    std::string message;
    target.table = OpenTagDatabase(tag, caller, locker, db, RwLock::kWrite, &message);
    if (!target.table) {
      ReportError(tag, output, kErrDBError, db, message.c_str());
    } else if (!target.table->IsWritable()) {
      ReportError(tag, output, kErrDBReadOnly, verb, db, tagName, "context");
      target.table = nullptr;
    }
  } else if (tableName) {
    target.table = FindMemoryTable(caller, tableName);
    if (!target.table) ReportError(tag, output, kErrTableNotFound, tableName, tagName);
  } else {
    ReportError(tag, output, kErrRequiredParam, tagName, kNeedsTable);
  }
  target.reported = !target.table;
  return target;
}

// Adds "FIELD=number" to the form (replacing a value the body gave) and
// records it as the page's last autonumber.
void PutAutonumber(CContext* from, CHTMLFormContext& form, const char* field, int64_t number) {
  std::string text = URLEncode(field) + "=" + std::to_string(number);
  form.OwnParams()->SetParameters(text.c_str(), false);
  SetLastAutonumber(from, number);
}

// Appends the form as a record; a failed file write is reported.
void AppendAndReport(CContext* tag, OutputStream* output, Table& table,
                     const CHTMLFormContext& form, const char* name) {
  if (AppendFormRecord(table, form) != 0)
    ReportError(tag, output, kErrDBError, name, kAppendFailed);
}

// Base of APPEND and REPLACE: answers [thisautonumber].
class CAutonumberContext : public CContext {
 public:
  CAutonumberContext(CContext* parent, const char* name) : CContext(parent, name) {
    keywords = "THISAUTONUMBER";
  }

  const char* ResolveName(const char* text, OutputStream* output, CContext* caller) override {
    if (!MatchKeyword(text, "THISAUTONUMBER")) return nullptr;
    if (output) StreamWriteInt(output, autonumber_);
    return ReadValueParams(caller, text + std::strlen("THISAUTONUMBER"), nullptr);
  }

 protected:
  int64_t autonumber_ = 0;  // the number given to the AUTONUMBER field; 0 for none
};

// APPEND: parameters "db" or "table" (or the whole text as the name),
// "AUTONUMBER"; body: the record as name=value pairs.
class CAppendContext : public CAutonumberContext {
 public:
  using CAutonumberContext::CAutonumberContext;

  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    if (!output) return SkipContent(this, text, caller);
    const char* all = Params()->GetText();
    if (!*all) {
      ReportError(parent ? parent : this, output, kErrRequiredParam, name, kNeedsTable);
      return SkipContent(this, text, caller);
    }
    // Attribute parameters are always read by name.
    const bool attributes = syntax.attributeParams;
    const bool memory = attributes ? Param("TABLE") && !Param("DB") : TextBeginsWith(all, "TABLE=");
    const char* tableName = memory ? Param("TABLE") : nullptr;
    const char* db =
        memory ? nullptr : (attributes || TextBeginsWith(all, "DB=") ? Param("DB") : all);
    DBLocker locker(DatabaseCache());
    TableTarget target =
        OpenForChange(this, caller, locker, db, tableName, output, "append to", "Append");
    const char* field = Param("AUTONUMBER");
    autonumber_ = target.table ? NextAutonumber(*target.table, field) : 0;
    CHTMLFormContext form(this, "APPENDFORM");
    const char* after = ReadBodyForm(this, text, form);
    if (!target.table) return after;
    if (autonumber_ != 0) PutAutonumber(this, form, field, autonumber_);
    AppendAndReport(this, output, *target.table, form, db ? db : tableName);
    return after;
  }
};

// REPLACE: the records found by its criteria get the values of its body;
// with "APPEND" T a record is appended when none is found.
class CReplaceContext : public CAutonumberContext {
 public:
  using CAutonumberContext::CAutonumberContext;

  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    if (!output) return SkipContent(this, text, caller);
    const char* db = Param("db");
    const char* tableName = Param("table");
    DBLocker locker(DatabaseCache());
    TableTarget target =
        OpenForChange(this, caller, locker, db, tableName, output, "replace to", "Replace");
    if (!target.table) return SkipContent(this, text, caller);
    Table& table = *target.table;
    // Searched afresh under the write lock: a cached list may name other records by now.
    CgiParameters& criteria = *OwnParams();
    RecordList found = Search(table, criteria, nullptr);
    const bool append = found.empty() && IsSwitchOn(Param("APPEND"));
    const char* field = Param("AUTONUMBER");
    if (append && field && *field) autonumber_ = NextAutonumber(table, field);
    CHTMLFormContext form(this, "REPLACEFORM");
    const char* after = ReadBodyForm(this, text, form);
    std::vector<std::pair<int, const char*>> changes;
    for (int f = 0; f < table.NumFields(); ++f) {
      if (const char* v = form.Params()->Find(table.NameOfField(f))) changes.emplace_back(f, v);
    }
    int64_t begin = ReadStartAt(criteria) - 1, max = ReadMax(criteria);
    int64_t count = static_cast<int64_t>(found.size());
    int64_t end = begin >= count ? begin : (max > 0 && max < count - begin ? begin + max : count);
    for (int64_t p = begin; p < end; ++p) {
      for (const auto& [f, v] : changes) table.SetCell(found[p].record, f, v);
    }
    if (append) {
      if (autonumber_ != 0) PutAutonumber(this, form, field, autonumber_);
      AppendAndReport(this, output, table, form, db ? db : tableName);
    }
    return after;
  }
};

// ADDFIELDS: parameter "DB"; body: name=value pairs, each a new field and
// the value every record gets.
class CAddFieldsContext : public CContext {
 public:
  using CContext::CContext;

  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    const char* db = Param("DB");
    if (!output || !db) return SkipContent(this, text, caller);
    CHTMLFormContext form(this, "ADDFIELDFORM");
    const char* after = ReadBodyForm(this, text, form);
    DBLocker locker(DatabaseCache());
    TableTarget target =
        OpenForChange(this, caller, locker, db, nullptr, output, "add fields to", "AddFields");
    if (!target.table) return after;
    Table& table = *target.table;
    std::vector<const char*> names, values;
    const CgiParameters* params = form.Params();
    for (int i = 0; i < params->GetCount(); ++i) {
      const char* n = params->GetName(i);
      if (!*n || TextCompare(n, "command") == 0 || TextCompare(n, "cmd") == 0 ||
          TextCompare(n, "db") == 0 || table.FieldIndex(n) >= 0 ||
          std::any_of(names.begin(), names.end(),
                      [n](const char* taken) { return TextCompare(taken, n) == 0; })) {
        continue;
      }
      names.push_back(n);
      values.push_back(params->GetValue(i));
    }
    if (names.empty()) return after;
    table.AddFields(names.data(), values.data(), static_cast<int>(names.size()));
    if (table.IsModified()) ReportError(this, output, kErrDBError, db, kWriteFailed);
    return after;
  }
};

// [delete db=...|table=... criteria]: deletes every record the criteria
// find, highest record number first, each once.
const char* DeleteValue(CApplicationContext& app, const char* afterName, OutputStream* output,
                        CContext* caller) {
  ValueParams params(&app, afterName, output, caller);
  if (!output) return params.Next();
  const char* db = params.Find("db");
  const char* tableName = db ? nullptr : params.Find("table");
  DBLocker locker(DatabaseCache());
  TableTarget target =
      OpenForChange(&app, caller, locker, db, tableName, output, "delete", "DELETE");
  if (!target.table) return params.Next();
  CgiParameters criteria;
  criteria.Parse(params.Text(), caller->syntax.attributeParams);
  criteria.Parse("rank=off", false);
  // Searched afresh under the write lock: a cached list may name other records by now.
  RecordList found = Search(*target.table, criteria, nullptr);
  std::vector<int64_t> records;
  for (const FoundItem& item : found) records.push_back(item.record);
  std::sort(records.begin(), records.end(), std::greater<int64_t>());
  records.erase(std::unique(records.begin(), records.end()), records.end());
  for (int64_t r : records) target.table->DeleteRecord(r);
  return params.Next();
}

// [deletefields db=...&fieldNames=a,b]: removes the named fields.
const char* DeleteFieldsValue(CApplicationContext& app, const char* afterName,
                              OutputStream* output, CContext* caller) {
  ValueParams params(&app, afterName, output, caller);
  if (!output) return params.Next();
  const char* db = params.Find("db");
  const char* list = params.Find("fieldNames");
  if (!db) {
    ReportError(&app, output, kErrRequiredParam, "DELETEFIELDS", "db");
    return params.Next();
  }
  DBLocker locker(DatabaseCache());
  TableTarget target =
      OpenForChange(&app, caller, locker, db, nullptr, output, "delete fields of", "DeleteFields");
  if (!target.table || !list) return params.Next();
  const int before = target.table->NumFields();
  target.table->DeleteFields(list);
  if (target.table->NumFields() < before && target.table->IsModified())
    ReportError(&app, output, kErrDBError, db, kWriteFailed);
  return params.Next();
}

const TagEntry kChangeTags[] = {
    {"APPEND", MakeTag<CAppendContext>},
    {"REPLACE", MakeTag<CReplaceContext>},
    {"ADDFIELDS", MakeTag<CAddFieldsContext>},
};
const TagFamily kChangeFamily(kChangeTags);

const ApplicationValueEntry kChangeValues[] = {
    {"DELETE", DeleteValue, 110},
    {"DELETEFIELDS", DeleteFieldsValue, 480},
};
const ApplicationValueFamily kChangeValueFamily(kChangeValues);

}  // namespace

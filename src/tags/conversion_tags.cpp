// CONVERTCHARS replaces every byte of its interpreted content by its entry in
// a byte table (from "db", an in-memory "table", or the standard table);
// CONVERTWORDS replaces words listed in a table's "from" and "to" fields.
#include "tags/conversion_tags.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "base/request_data.h"
#include "base/text_util.h"
#include "db/db_cache.h"
#include "engine/context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/memory_tables.h"
#include "engine/tag_registry.h"
#include "tags/shared/conversion_table.h"
#include "tags/shared/text_frame.h"

namespace {

// CONVERTCHARS and CONVERTWORDS are text frames: Transform gets the interpreted body bytes and
// writes the converted text to the output. CONVERTCHARS rebuilds a ByteConversionTable from a
// database or memory table on each run, or takes the published standard table. CONVERTWORDS turns
// the "from" and "to" fields into word pairs and applies them with the options case, word and
// delimiters. ReloadStandardConversions builds the standard table under the cache lock and then
// publishes it.
constexpr const char* kStandardTableName = "StandardConversions.db";

// Records in table order; the first two columns by position.
std::shared_ptr<ByteConversionTable> ByteTableFrom(const Table& records) {
  auto table = std::make_shared<ByteConversionTable>();
  // With no columns, no record is applied and the default-constructed table is returned.
  if (records.NumFields() < 1) return table;
  for (int64_t r = 0; r < records.NumRecords(); ++r) {
    const char* from = records.GetCell(r, 0);
    // A one-column table maps each "from" to "", and a null cell counts as "".
    const char* to = records.NumFields() > 1 ? records.GetCell(r, 1) : "";
    table->ApplyRecord(from ? from : "", to ? to : "");
  }
  return table;
}

class CConvertCharsContext : public CTextFrameContext {
  using CTextFrameContext::CTextFrameContext;

  // No error is reported: without a usable table the text stays as it is.
  void Transform(char* bytes, std::size_t length, OutputStream& output) override {
    std::string_view text(bytes, length);
    std::shared_ptr<const ByteConversionTable> table = ChooseTable();
    // A missing db or memory table leaves the text unchanged, and no error is reported.
    if (!table) return output.Write(text.data(), text.size());
    std::string converted;
    table->Convert(text, converted);
    output.Write(converted);
  }

  std::shared_ptr<const ByteConversionTable> ChooseTable() {
    const char* db = Param("db");
    const char* memory = Param("table");
    // "db" wins even when "table" is also given. A sandboxed request with neither parameter reads
    // the sandbox's own StandardConversions.db rather than the shared standard table.
    if (db || (!memory && InSandbox())) {
      // The records are copied by ByteTableFrom while the locker is alive, so the Table pointer is
      // never used after the lock is released.
      DBLocker locker(DatabaseCache());
      const Table* records =
          db ? OpenDatabaseForTemplate(locker, db, RwLock::kRead, nullptr)
             : OpenDatabaseAtPath(locker, SandboxTablePath().c_str(), RwLock::kRead, nullptr, false);
      return records ? ByteTableFrom(*records) : nullptr;
    }
    if (memory) {
      const Table* records = FindMemoryTable(this, memory);
      return records ? ByteTableFrom(*records) : nullptr;
    }
    return StandardConversions();
  }

  // A request bound to a sandbox uses the sandbox's own standard table.
  bool InSandbox() const { return request && request->sandbox.root[0] != '\0'; }
  std::string SandboxTablePath() const {
    std::string path = request->sandbox.folder;
    // For example, folder "/srv/site" gives "/srv/site/StandardConversions.db" and "/srv/site/"
    // gets no second slash. An empty folder leaves just the bare file name.
    if (!path.empty() && path.back() != '/') path += '/';
    return path + kStandardTableName;
  }
};

class CConvertWordsContext : public CTextFrameContext {
  using CTextFrameContext::CTextFrameContext;

  void Transform(char* bytes, std::size_t length, OutputStream& output) override {
    std::string_view text(bytes, length);
    const char* db = Param("db");
    const char* memory = Param("table");
    std::vector<WordConversion> records;
    if (db) {
      DBLocker locker(DatabaseCache());
      // Collects the open error message so that the DB error report can carry it.
      OutputStream failure;
      const Table* table = OpenDatabaseForTemplate(locker, db, RwLock::kRead, &failure);
      if (!table) {
        return ReportError(this, &output, kErrDBError, Params()->GetText(), failure.GetText());
      }
      records = WordRecords(*table);
    } else if (memory) {
      const Table* table = FindMemoryTable(this, memory);
      if (!table) return ReportError(this, &output, kErrTableNotFound, Params()->GetText(), name);
      records = WordRecords(*table);
    } else {
      return ReportError(this, &output, kErrRequiredParam, name, "DB or a table");
    }
    WordConversionOptions options;
    options.caseSensitive = IsSwitchOn(Param("case"));
    const char* word = Param("word");
    // Only the exact texts "WW" (whole word) and "SW" (word start) change the mode; any other
    // value keeps the default of WordConversionOptions.
    if (word && TextCompare(word, "WW") == 0) options.mode = WordMatchMode::kWholeWord;
    if (word && TextCompare(word, "SW") == 0) options.mode = WordMatchMode::kWordStart;
    // A present but empty "delimiters" still sets hasDelimiters.
    if (const char* delimiters = Param("delimiters")) {
      options.hasDelimiters = true;
      options.delimiters = delimiters;
    }
    std::string converted;
    ConvertWords(text, records, options, converted);
    output.Write(converted);
  }

  static std::vector<WordConversion> WordRecords(const Table& table) {
    std::vector<WordConversion> records;
    int from = table.FieldIndex("from");
    int to = table.FieldIndex("to");
    // Without a "from" field the list is empty, and no word is converted.
    if (from < 0) return records;
    records.reserve(static_cast<std::size_t>(table.NumRecords()));
    for (int64_t r = 0; r < table.NumRecords(); ++r) {
      const char* f = table.GetCell(r, from);
      // Without a "to" field every pair gets "" as its replacement text.
      const char* t = to >= 0 ? table.GetCell(r, to) : "";
      records.push_back({f ? f : "", t ? t : ""});
    }
    return records;
  }
};

// Registers both tags under their tag names through the family object.
const TagEntry kConversionTags[] = {
    {"CONVERTCHARS", MakeTag<CConvertCharsContext>},
    {"CONVERTWORDS", MakeTag<CConvertWordsContext>},
};
const TagFamily kConversionFamily(kConversionTags);

}  // namespace

void ReloadStandardConversions() {
  std::shared_ptr<const ByteConversionTable> table;
  {
    DBLocker locker(DatabaseCache());
    if (const Table* records =
            OpenDatabaseByPath(locker, kStandardTableName, RwLock::kRead, nullptr)) {
      table = ByteTableFrom(*records);
    }
  }
  // When the file can't be opened or read, a default-constructed table is published in place of
  // the old one.
  PublishStandardConversions(table ? table : std::make_shared<const ByteConversionTable>());
}

// The SQL search: SQL (the search tag under another name) and SEARCH with
// "dsn" and "statement" run one statement on a data source; FOUNDITEMS,
// SHOWNEXT and NUMFOUND in the body walk, link and count its rows.
//
// The search runs in a context of its own, named like the tag, between the
// search tag and its body, so the tags of the body find the rows there. It
// owns the connection and statement for the life of the tag.
#include <cstring>
#include <string>

#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "base/request_data.h"
#include "base/sandbox_access.h"
#include "base/settings.h"
#include "base/text_util.h"
#include "engine/error_context.h"
#include "engine/tag_grammar.h"
#include "engine/tag_registry.h"
#include "engine/value_params.h"
#include "sql/data_source_grants.h"
#include "sql/odbc_library.h"
#include "sql/sql_search.h"
#include "tags/shared/db_tag_support.h"
#include "tags/shared/search_context.h"
#include "tags/shared/skip_content.h"

namespace {

// "SQL Error: " with the SQLSTATE and message, which the driver may build
// from the statement: escaped.
void WriteSqlError(OutputStream* output, const SqlSearch& search) {
  StreamWrite(output, "SQL Error: ");
  WriteHtmlEscaped(output, search.ErrorState().c_str());
  StreamWrite(output, "<br>");
  WriteHtmlEscaped(output, search.ErrorMessage().c_str());
}

class CSqlSearchContext : public CContext, public FoundItemsSource {
 public:
  CSqlSearchContext(CSearchContext& tag, const OdbcApi& api)
      : CContext(&tag, tag.name), search_(api) {
    keywords = "NUMFOUND AVG SUM MIN MAX";
    CopySyntax(tag);
    const CgiParameters& params = *tag.Params();
    startAt_ = ReadStartAt(params);
    max_ = ReadMax(params);
    // Page links carry the search's parameters, but never its password.
    std::string links;
    for (int i = 0; i < params.GetCount(); ++i) {
      if (TextCompare(params.GetName(i), "password") == 0) continue;
      links += URLEncode(params.GetName(i)) + "=" + URLEncode(params.GetValue(i)) + "&";
    }
    linkParams_.Parse(links.c_str(), false);
  }

  // Connects and executes; a failure is written where the tag stands.
  void Execute(const CSearchContext& tag, OutputStream* output) {
    SqlSearchRequest request;
    request.dsn = tag.Param("dsn");
    request.statement = tag.Param("statement");
    request.user = tag.Param("username");
    request.password = tag.Param("password");
    request.statementTimeout = SqlStatementTimeout();
    if (!search_.Execute(request)) WriteSqlError(output, search_);
  }

  const char* ResolveName(const char* text, OutputStream* output, CContext* caller) override {
    char word[kValueWordMax + 1];
    std::size_t length = ReadWord(text, word, kValueWordMax);
    if (length == 0) return nullptr;
    if (TextCompare(word, "NUMFOUND") == 0) {
      if (output) StreamWriteInt(output, FoundCount());
      return ReadValueParams(caller, text + length, nullptr);
    }
    for (const char* statistic : {"SUM", "AVG", "MIN", "MAX"}) {
      if (TextCompare(word, statistic) == 0) {
        // An SQL search has no page statistics: the parameters are read, nothing is written.
        ValueParams params(this, text + length, nullptr, caller);
        return params.Next();
      }
    }
    return nullptr;
  }

  int64_t FoundCount() const override { return search_.Count(); }
  int64_t FoundBound() const override { return search_.CountBound(); }
  bool MoveTo(int64_t position, OutputStream* output) override {
    SqlFetch fetched = search_.FetchRow(position);
    if (fetched == SqlFetch::Error) WriteSqlError(output, search_);
    return fetched == SqlFetch::Row;
  }
  int64_t StartAt() const override { return startAt_; }
  int64_t PageSize() const override { return max_; }
  int64_t Score(int64_t) const override { return 0; }
  int64_t GroupCount(int64_t) const override { return 0; }
  int FieldIndex(const char* name) const override { return search_.ColumnIndex(name); }
  bool NamesHoldBlanks() const override { return true; }
  const char* Cell(int64_t position, int field) override {
    return search_.FetchRow(position) == SqlFetch::Row ? search_.Value(field) : nullptr;
  }
  const CgiParameters& SearchParams() const override { return linkParams_; }
  int64_t RecordAt(int64_t) const override { return -1; }

 private:
  mutable SqlSearch search_;   // counting may read the rows: a const question moves the cursor
  int64_t startAt_ = 1;        // first row of the page, 1-based
  int64_t max_ = 0;            // rows per page; 0: all
  CgiParameters linkParams_;  // the search's parameters without "password"
};

// A page bound to a sandbox reaches only the data sources the engine's
// administrator opened to that sandbox: a statement can do whatever its
// driver allows (SQLite's writes files anywhere the engine may), and the
// sandbox's own preferences are the tenant's to change. Root pages reach all.
bool SandboxMayUse(const char* dsn) {
  const RequestData* request = CurrentRequest();
  if (!ThreadIsConfined() || !request) return true;
  return DataSourceGranted(PrefTextValue(PrefText::SandboxDataSources), request->sandbox.name, dsn);
}

const char* RunSqlSearch(CSearchContext& tag, const char* text, OutputStream* output,
                         CContext* caller) {
  const OdbcApi* api = OdbcLibrary();
  if (!api) {
    WriteSqlNotSupported(output);
    return SkipContent(&tag, text, caller);
  }
  const char* dsn = tag.Param("dsn");
  if (!SandboxMayUse(dsn)) {
    // Refused as the sandbox check refuses a path.
    StreamWrite(output, "Vantix Sandbox security does not allow access to: *");
    WriteHtmlEscaped(output, dsn ? dsn : "");
    StreamWrite(output, "*");
    return SkipContent(&tag, text, caller);
  }
  CSqlSearchContext search(tag, *api);
  search.Execute(tag, output);
  return search.Run(text, output, &search);
}

const bool kSqlSearchInstalled = (InstallSqlSearch(RunSqlSearch), true);

const TagEntry kSqlSearchTags[] = {{"SQL", MakeTag<CSearchContext>}};
const TagFamily kSqlSearchFamily(kSqlSearchTags);

}  // namespace

// The search tags: SEARCH runs the criteria of its parameters over a file or
// memory table; FOUNDITEMS, SHOWNEXT and REPLACEFOUNDITEMS inside its body
// walk the found items of the current page, link the other pages and change
// the found records.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "base/settings.h"
#include "base/text_util.h"
#include "db/search.h"
#include "db/table.h"
#include "engine/error_context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/html_form_context.h"
#include "engine/interpreter.h"
#include "engine/tag_grammar.h"
#include "engine/tag_registry.h"
#include "engine/value_params.h"
#include "tags/shared/db_tag_support.h"
#include "tags/shared/search_context.h"
#include "tags/shared/skip_content.h"

namespace {

// Holds the SQL runner set by InstallSqlSearch; while it is null, a SEARCH with both dsn and
// statement writes the not-supported notice and skips its content. Run loads it once into a local,
// so a runner installed meanwhile cannot change a search that has already started.
std::atomic<SqlSearchRunner> gSqlSearch{nullptr};

// Longest name that may hold blanks.
constexpr std::size_t kBlankWordMax = 99;

// These are the names WriteSearchString leaves out of the hidden inputs, because it writes its own
// max and startAt after the loop from the page being linked.
bool IsPagingParameter(const char* name) {
  return TextCompare(name, "max") == 0 || TextCompare(name, "startAt") == 0 ||
         TextCompare(name, "template") == 0;
}

// %.15g writes at most 15 significant digits, dropping trailing zeros: 2.5 gives "2.5", 12 gives
// "12" and 1e20 gives "1e+20". 40 bytes hold any such form.
void WriteNumber(OutputStream* output, double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", value);
  output->WriteText(text);
}

// Field names a body asks for, resolved once per tag (upper-cased word -> index).
class FieldNames {
 public:
  // The key is upper-cased, so [Name] and [NAME] share one entry. A miss asks the source once and
  // stores the answer even when it is negative, so an unknown name is not looked up again for
  // every item.
  int Index(const FoundItemsSource& source, const char* word) {
    std::string key(word);
    for (char& c : key) c = UpperChar(c);
    auto it = cache_.find(key);
    if (it == cache_.end()) it = cache_.emplace(key, source.FieldIndex(word)).first;
    return it->second;
  }

 private:
  std::unordered_map<std::string, int> cache_;  // names already resolved
};

// The walk FOUNDITEMS and REPLACEFOUNDITEMS share: a body run per found item
// of the page, reading [index], the walk's own words and the fields by name.
class CFoundItemWalk : public CContext {
 public:
  CFoundItemWalk(CContext* parent, const char* name, FoundItemsSource* source)
      : CContext(parent, name), source_(source) {}

  // Resolves [index], the walk's own words and field names, but writes only while position_ lies
  // in [PageBegin, PageEnd). Outside a walk (position -1, or end after it) names are still parsed
  // and their parameters consumed, yet nothing is written.
  const char* ResolveName(const char* text, OutputStream* output, CContext* caller) override {
    char word[kValueWordMax + 1];
    std::size_t length = ReadWord(text, word, kValueWordMax);
    if (length == 0 || !source_) return nullptr;
    bool current = position_ >= source_->PageBegin() && position_ < source_->PageEnd();
    OutputStream* out = output && current ? output : nullptr;
    if (TextCompare(word, "INDEX") == 0) {
      // [index] is 1-based: position 0 writes 1.
      if (out) StreamWriteInt(out, position_ + 1);
    } else if (!WriteOwnWord(word, out)) {
      // When the source's field names may hold blanks, the name is read again from the same text
      // with blanks allowed, and its longer length replaces the first one so that the value
      // parameters are read after the whole name.
      char blankWord[kBlankWordMax + 1];
      if (source_->NamesHoldBlanks()) {
        length = ReadWord(text, blankWord, kBlankWordMax, true);
        if (length == 0) return nullptr;
      }
      int field = fields_.Index(*source_, source_->NamesHoldBlanks() ? blankWord : word);
      // An unknown field returns null, so the caller does not treat the text as this walk's name.
      if (field < 0) return nullptr;
      if (out) StreamWrite(out, source_->Cell(position_, field));
    }
    return ReadValueParams(caller, text + length, nullptr);
  }

 protected:
  // Writes the walk's own `word` to `out` (when not null); false when the
  // word is not one of them.
  virtual bool WriteOwnWord(const char* word, OutputStream* out) = 0;

  FoundItemsSource* source_;  // the enclosing search; not owned, may be null
  int64_t position_ = -1;      // current position; -1 before the first

 private:
  FieldNames fields_;  // names the body asked for
};

// FOUNDITEMS: its body once per found item of the page.
class CFoundItemsContext : public CFoundItemWalk {
 public:
  // Binds to the nearest enclosing SEARCH, SQL or SQLRESULT; the dynamic_cast leaves source_ null
  // when that context is not a FoundItemsSource, and Run then reports kErrSearchNotFound.
  CFoundItemsContext(CContext* parent, const char* name)
      : CFoundItemWalk(parent, name, FindFoundItemsSource(parent, "SEARCH", "SQL", "SQLRESULT")) {
    keywords = "INDEX RECORDRANK SUMMCOUNT";
  }

  // Runs the body once per position of the page, in order. A refusal from MoveTo or a null result
  // from the body ends the walk early. An empty page, or a walk whose last body run gave null,
  // skips the content only to find where it ends.
  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    if (!output) return SkipContent(this, text, caller);
    if (!source_) {
      ReportError(this, output, kErrSearchNotFound, name);
      return SkipContent(this, text, caller);
    }
    int64_t begin = source_->PageBegin(), end = source_->PageEnd();
    if (begin >= end) return SkipContent(this, text, caller);
    const char* after = nullptr;
    for (position_ = begin; position_ < end; ++position_) {
      if (!source_->MoveTo(position_, output)) break;
      after = CContext::Run(text, output, this);
      if (!after) break;
    }
    // Leaving position_ at end puts it outside the page, so names read after the walk write
    // nothing.
    position_ = end;
    return after ? after : SkipContent(this, text, caller);
  }

  // RECORDRANK and SUMMCOUNT read the item at position_; out-of-range positions give 0 through
  // Score and GroupCount.
  bool WriteOwnWord(const char* word, OutputStream* out) override {
    if (TextCompare(word, "RECORDRANK") == 0) {
      if (out) StreamWriteInt(out, source_->Score(position_));
    } else if (TextCompare(word, "SUMMCOUNT") == 0) {
      if (out) StreamWriteInt(out, source_->GroupCount(position_));
    } else {
      return false;
    }
    return true;
  }
};

// SHOWNEXT: its body once per link to another page of the search.
class CShowNextContext : public CContext {
 public:
  // Unlike FOUNDITEMS, binds only to SEARCH or SQL.
  CShowNextContext(CContext* parent, const char* name)
      : CContext(parent, name), source_(FindFoundItemsSource(parent, "SEARCH", "SQL")) {
    keywords = "START END SEARCHSTRING";
  }

  // Visits pages with 1-based starts 1, 1+size, 1+2·size and so on, running the body for every
  // page but with a null output for pages not selected, so the body is still traversed. position
  // BEGIN selects pages before the current start, END those after it, MIDDLE the current one, and
  // anything else every page but the current.
  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    if (!output) return SkipContent(this, text, caller);
    if (!source_) {
      ReportError(this, output, kErrSearchNotFound, name);
      return SkipContent(this, text, caller);
    }
    const int64_t found = source_->FoundCount(), size = source_->PageSize();
    if (found <= 0 || size <= 0) return SkipContent(this, text, caller);
    const char* position = Param("position");
    const bool begin = TextCompare(position, "BEGIN") == 0, end = TextCompare(position, "END") == 0,
               middle = TextCompare(position, "MIDDLE") == 0;
    const int64_t limit = LeadingInt(Param("max"));
    const int64_t current = source_->StartAt();
    int64_t budget = PrefNumberValue(PrefNumber::MaxFound);
    int64_t written = 0;
    bool ran = false;
    const char* after = nullptr;
    for (int64_t start = 1;; start += size) {
      // The MaxFound preference caps the pages visited: with 100 and a page size of 10, the budget
      // falls to 90, 80 and so on, reaching 0 on the tenth page, so only starts 1 to 81 are
      // visited.
      budget -= size;
      if (budget < 1) break;
      bool selected = begin    ? start < current
                      : end    ? start > current
                      : middle ? start == current
                               : start != current;
      // With max > 0, BEGIN keeps only the last `limit` pages before the current one. With current
      // 41, size 10 and limit 2, start 21 gives (20+9)/10 = 2 and is kept, while start 11 gives 3
      // and is dropped. The other positions stop once `limit` pages have been written.
      if (selected && limit > 0) {
        if (begin) {
          selected = (current - start + size - 1) / size <= limit;
        } else if (written >= limit) {
          break;
        }
      }
      pageStart_ = start;
      pageEnd_ = std::min(found, start + size - 1);
      after = CContext::Run(text, selected ? output : nullptr, this);
      ran = true;
      written += selected;
      // pageEnd_ reaching found marks the last page. With found 25 and size 10 the pages are 1–10,
      // 11–20 and 21–25.
      if (!after || pageEnd_ >= found) break;
    }
    return ran ? after : SkipContent(this, text, caller);
  }

  // START and END are those of the page currently being linked. Unknown words return null so that
  // outer contexts may claim them.
  const char* ResolveName(const char* text, OutputStream* output, CContext* caller) override {
    char word[kValueWordMax + 1];
    std::size_t length = ReadWord(text, word, kValueWordMax);
    if (length == 0 || !source_) return nullptr;
    if (TextCompare(word, "START") == 0) {
      if (output) StreamWriteInt(output, pageStart_);
    } else if (TextCompare(word, "END") == 0) {
      if (output) StreamWriteInt(output, pageEnd_);
    } else if (TextCompare(word, "SEARCHSTRING") == 0) {
      if (output) WriteSearchString(output);
    } else {
      return nullptr;
    }
    return ReadValueParams(caller, text + length, nullptr);
  }

 private:
  // Without method=POST, writes a query string built from the search parameters followed by max
  // and startAt. With it, writes hidden inputs instead.
  void WriteSearchString(OutputStream* output) const {
    const CgiParameters& params = source_->SearchParams();
    char tail[96];
    if (TextCompare(Param("method"), "POST") != 0) {
      output->Write(SearchString(params));
      std::snprintf(tail, sizeof tail, "max=%lld&startAt=%lld",
                    static_cast<long long>(source_->PageSize()),
                    static_cast<long long>(pageStart_));
      output->WriteText(tail);
      return;
    }
    // Names and values come from the request: escaped, they cannot end the attribute.
    for (int i = 0; i < params.GetCount(); ++i) {
      if (IsPagingParameter(params.GetName(i))) continue;
      output->WriteText("<input type=\"hidden\" name=\"");
      WriteHtmlEscaped(output, params.GetName(i));
      output->WriteText("\" value=\"");
      WriteHtmlEscaped(output, params.GetValue(i));
      output->WriteText("\">\r");
    }
    std::snprintf(tail, sizeof tail,
                  "<input type=\"hidden\" name=\"max\" value=%lld>\r"
                  "<input type=\"hidden\" name=\"startAt\" value=%lld>\r",
                  static_cast<long long>(source_->PageSize()), static_cast<long long>(pageStart_));
    output->WriteText(tail);
  }

  FoundItemsSource* source_;  // the enclosing search; not owned, may be null
  int64_t pageStart_ = 0;      // first position of the page being linked, 1-based
  int64_t pageEnd_ = 0;        // its last position
};

// REPLACEFOUNDITEMS: its body, read as name=value pairs, changes each found
// record of the page. The search's read lock is upgraded to write first.
class CReplaceFoundItemsContext : public CFoundItemWalk {
 public:
  // The body is not written but read as a form, so the output only carries errors.
  CReplaceFoundItemsContext(CContext* parent, const char* name)
      : CFoundItemWalk(parent, name, FindFoundItemsSource(parent, "SEARCH", "SQL")) {
    keywords = "INDEX NUMRELATED";
  }

  // Order matters: TableForChange may take the write lock and search again, so the page bounds are
  // read a second time after it. writeLock lives until Run returns, keeping every change of the
  // walk under the write lock.
  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    if (!source_) {
      if (output) ReportError(this, output, kErrSearchNotFound, name);
      return SkipContent(this, text, caller);
    }
    int64_t begin = source_->PageBegin(), end = source_->PageEnd();
    if (!output || begin >= end) return SkipContent(this, text, caller);
    std::unique_ptr<DBLocker> writeLock;
    std::string message;
    table_ = source_->TableForChange(&writeLock, &message);
    if (!table_) {
      ReportError(this, output, kErrDBError, "ReplaceFoundItems", message.c_str());
      return SkipContent(this, text, caller);
    }
    // Memory tables are changed even when IsWritable is false; file tables must be writable.
    if (!table_->IsMemoryTable() && !table_->IsWritable()) {
      ReportError(this, output, kErrDBReadOnly, "replace to", table_->GetPath(),
                  "ReplaceFoundItems", "context");
      return SkipContent(this, text, caller);
    }
    // The items may have been searched again for the change.
    begin = source_->PageBegin();
    end = source_->PageEnd();
    if (begin >= end) return SkipContent(this, text, caller);
    const char* after = nullptr;
    for (position_ = begin; position_ < end; ++position_) {
      // Each item gets a fresh form, so a value given for one record does not carry over to the
      // next. Only fields whose names appear in the form are set; the others keep their cells.
      CHTMLFormContext form(this, "REPLACEFOUNDITEMSFORM");
      after = ReadBodyForm(this, text, form);
      int64_t record = source_->RecordAt(position_);
      for (int f = 0; f < table_->NumFields(); ++f) {
        if (const char* v = form.Params()->Find(table_->NameOfField(f))) {
          table_->SetCell(record, f, v);
        }
      }
      // The item whose body read gave null is still changed before the walk stops, and Run then
      // returns that null.
      if (!after) break;
    }
    position_ = end;
    return after;
  }

  // NUMRELATED always writes 0.
  bool WriteOwnWord(const char* word, OutputStream* out) override {
    if (TextCompare(word, "NUMRELATED") != 0) return false;
    if (out) StreamWriteInt(out, 0);
    return true;
  }

 private:
  Table* table_ = nullptr;  // the table being changed; not owned
};

const TagEntry kSearchTags[] = {
    {"SEARCH", MakeTag<CSearchContext>},
    {"FOUNDITEMS", MakeTag<CFoundItemsContext>},
    {"SHOWNEXT", MakeTag<CShowNextContext>},
    {"REPLACEFOUNDITEMS", MakeTag<CReplaceFoundItemsContext>},
};
const TagFamily kSearchFamily(kSearchTags);

}  // namespace

// StartAt is 1-based, so startAt=1 gives index 0.
int64_t FoundItemsSource::PageBegin() const { return StartAt() - 1; }

// Gives the exclusive end of the page. With begin 20, found 25 and size 10, size is not below 5,
// so the end is 25. A size of 0 or less takes all the remaining items. A begin at or past found
// gives an empty page (end == begin).
int64_t FoundItemsSource::PageEnd() const {
  int64_t begin = PageBegin(), found = std::max<int64_t>(FoundBound(), 0);
  if (begin >= found) return begin;
  int64_t size = PageSize();
  return size > 0 && size < found - begin ? begin + size : found;
}

// By default every position may be visited.
bool FoundItemsSource::MoveTo(int64_t, OutputStream*) { return true; }

// By default a source has no table to change, and REPLACEFOUNDITEMS reports this message.
Table* FoundItemsSource::TableForChange(std::unique_ptr<DBLocker>*, std::string* message) {
  *message = "these found items have no table";
  return nullptr;
}

// Null when no context of those names encloses `from`, or when the nearest one is not a
// FoundItemsSource.
FoundItemsSource* FindFoundItemsSource(CContext* from, const char* a, const char* b,
                                        const char* c) {
  return dynamic_cast<FoundItemsSource*>(FindContextNamed(from, a, b, c));
}

void InstallSqlSearch(SqlSearchRunner runner) { gSqlSearch = runner; }

CSearchContext::CSearchContext(CContext* parent, const char* name)
    : CContext(parent, name), locker_(DatabaseCache()) {
  keywords = "NUMFOUND AVG SUM MIN MAX";
}

void CSearchContext::ReadPaging() {
  startAt_ = ReadStartAt(*Params());
  max_ = ReadMax(*Params());
}

// dsn together with statement makes this an SQL search; otherwise db is used before table. found_
// is set before the body runs, so [numfound] inside the body sees it.
const char* CSearchContext::Run(const char* text, OutputStream* output, CContext* caller) {
  if (!output) return SkipContent(this, text, caller);
  if (Param("dsn") && Param("statement")) {
    if (SqlSearchRunner sql = gSqlSearch) return sql(*this, text, output, caller);
    WriteSqlNotSupported(output);
    return SkipContent(this, text, caller);
  }
  const char* db = Param("db");
  const char* tableName = Param("table");
  if (!db && !tableName) {
    ReportError(this, output, kErrRequiredParam, name, "db or a table");
    return SkipContent(this, text, caller);
  }
  ReadPaging();
  if (db) {
    std::string message;
    // Database tables are opened under a read lock held by locker_, and CachedSearch may reuse an
    // earlier result, recording that in fromCache_ for TableForChange. Memory tables are searched
    // afresh each time.
    table_ = OpenTagDatabase(this, caller, locker_, db, RwLock::kRead, &message);
    if (!table_) {
      ReportError(this, output, kErrDBError, db, message.c_str());
      return SkipContent(this, text, caller);
    }
    items_ = CachedSearch(*table_, *OwnParams(), &seed_, &fromCache_);
  } else {
    table_ = FindMemoryTable(this, tableName);
    if (!table_) {
      ReportError(this, output, kErrTableNotFound, tableName, name);
      return SkipContent(this, text, caller);
    }
    items_ = std::make_shared<const RecordList>(Search(*table_, *OwnParams(), &seed_));
  }
  found_ = static_cast<int64_t>(items_->size());
  return CContext::Run(text, output, this);
}

const char* CSearchContext::ResolveName(const char* text, OutputStream* output, CContext* caller) {
  if (MatchKeyword(text, "NUMFOUND")) {
    // found_ is written only when it is not negative.
    if (output && found_ >= 0) StreamWriteInt(output, found_);
    return ReadValueParams(caller, text + std::strlen("NUMFOUND"), nullptr);
  }
  for (const char* keyword : {"SUM", "AVG", "MIN", "MAX"}) {
    if (MatchKeyword(text, keyword)) {
      return WritePageStatistic(keyword, text + std::strlen(keyword), output, caller);
    }
  }
  return nullptr;
}

// SUM, AVG, MIN or MAX of a field over the items of the page; an empty page
// has a sum of 0 and no average, minimum or maximum.
const char* CSearchContext::WritePageStatistic(const char* keyword, const char* afterName,
                                               OutputStream* output, CContext* caller) {
  // The field comes from a "field" parameter or, failing that, from the whole parameter text. Only
  // items of the current page are counted. With values 3, 5 and 4 this gives SUM 12, AVG 4, MIN 3
  // and MAX 5.
  ValueParams params(this, afterName, output, caller);
  if (!output || !table_ || !items_) return params.Next();
  int field = table_->FieldIndex(params.FindOrWhole("field"));
  int64_t begin = PageBegin(), end = PageEnd();
  double sum = 0, low = 0, high = 0;
  for (int64_t p = begin; p < end; ++p) {
    double v = table_->GetCellDouble((*items_)[static_cast<std::size_t>(p)].record, field);
    sum += v;
    low = p == begin ? v : std::min(low, v);
    high = p == begin ? v : std::max(high, v);
  }
  const int64_t count = end - begin;
  switch (keyword[1]) {
    case 'U':  // SUM
      WriteNumber(output, sum);
      break;
    case 'V':  // AVG
      if (count > 0) WriteNumber(output, sum / static_cast<double>(count));
      break;
    case 'I':  // MIN
      if (count > 0) WriteNumber(output, low);
      break;
    default:  // MAX
      if (count > 0) WriteNumber(output, high);
  }
  return params.Next();
}

// Positions outside [0, found_) give 0 rather than reading past the list.
int64_t CSearchContext::Score(int64_t position) const {
  return items_ && position >= 0 && position < found_ ? (*items_)[position].score : 0;
}

int64_t CSearchContext::GroupCount(int64_t position) const {
  return items_ && position >= 0 && position < found_ ? (*items_)[position].groupCount : 0;
}

// -1 marks a position with no record.
int64_t CSearchContext::RecordAt(int64_t position) const {
  return items_ && position >= 0 && position < found_ ? (*items_)[position].record : -1;
}

int CSearchContext::FieldIndex(const char* name) const {
  return table_ ? table_->FieldIndex(name) : -1;
}

// Passes RecordAt's -1 on to GetCell for positions outside the list.
const char* CSearchContext::Cell(int64_t position, int field) {
  return table_ ? table_->GetCell(RecordAt(position), field) : nullptr;
}

// Memory tables are returned as they are, without a write lock. For file tables the write lock is
// handed to the caller only once ReopenDatabase succeeds; on failure the message is copied and
// null returned, and the new locker is released.
Table* CSearchContext::TableForChange(std::unique_ptr<DBLocker>* writeLock,
                                             std::string* message) {
  if (!table_ || table_->IsMemoryTable()) return table_;
  auto locker = std::make_unique<DBLocker>(DatabaseCache());
  OutputStream error(128);
  // Re-entering the table's lock for write upgrades this thread's read lock;
  // a refusal (deadlock) changes nothing.
  if (!ReopenDatabase(*locker, *table_, RwLock::kWrite, &error)) {
    *message = error.GetText();
    return nullptr;
  }
  *writeLock = std::move(locker);
  // A cached list may name other records by now: changes go to the records
  // the criteria find under the write lock.
  if (fromCache_) {
    // Searching again under the write lock makes found_ and the page bounds follow the records
    // that are current now.
    items_ = std::make_shared<const RecordList>(Search(*table_, *OwnParams(), &seed_));
    found_ = static_cast<int64_t>(items_->size());
    fromCache_ = false;
  }
  return table_;
}

// The named-connection tags: SQLCONNECT, SQLEXECUTE, SQLRESULT, SQLINFO and
// the application values SQLRELEASE and SQLDISCONNECT. No database type has
// a working connection, so no connection or result ever gets a name: every
// tag reports its fixed message and skips its body.
//
// Each fixed message goes to the report whole, its "<br>" included, as page
// text: only the names and values put into it are escaped. The one detail
// given apart is that of the failed connection.
#include <cstring>
#include <string>

#include "base/output_stream.h"
#include "base/text_util.h"
#include "engine/application_context.h"
#include "engine/context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/tag_registry.h"
#include "engine/value_params.h"
#include "tags/shared/skip_content.h"

namespace {

constexpr const char* kResultNotFoundAfter =
    "\".<br>- Subsequent SQL commands attempting to use that result ID will fail.";

// `before`, `value` escaped for the page, then `after`.
std::string Framed(const char* before, const char* value, const char* after) {
  OutputStream escaped(64);
  WriteHtmlEscaped(&escaped, value);
  return std::string(before) + escaped.GetText() + after;
}

const char* FirstParam(const CContext& context, const char* name, const char* otherwise) {
  const char* value = context.Param(name);
  return value ? value : context.Param(otherwise);
}

// SQLCONNECT: checks the database type and reports the failed connection.
class CSQLConnectContext : public CContext {
 public:
  using CContext::CContext;

  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    if (!output) return SkipContent(this, text, caller);
    const char* type = Param("dbType");
    const bool embedded = type && TextCompare(type, "EMBEDDED") == 0;
    if (type && !embedded && TextCompare(type, "ORACLE") != 0 && TextCompare(type, "MS") != 0) {
      std::string message =
          Framed("INVALID VALUE (", type,
                 ") FOR PARAMETER: type.<br>- Please refer to the SQLConnect documentation.");
      ReportPageTextError(this, output, kErrSQLCONNECT, message.c_str());
      return SkipContent(this, text, caller);
    }
    const bool named = FirstParam(*this, "var", "conn_var") != nullptr;
    const char* word = type ? type : "(null)";
    if (!named && (embedded || !Param("host"))) word = "MYSQL";
    std::string message = Framed("ERROR: ", word, " DATABASE CONNECTION FAILED!");
    ReportPageTextError(this, output, kErrSQLCONNECT, message.c_str(),
                        "- (NO IMPLEMENTATION ERROR STRING PROVIDED)");
    return SkipContent(this, text, caller);
  }
};

// What a tag that names a connection or result reports.
struct NamedLookup {
  const char* errorName;
  const char* reference;       // the reference parameter
  const char* otherReference;  // its other name
  const char* missing;         // message without a reference
  const char* notFound;        // before the name
  const char* notFoundAfter;   // after it
};

constexpr NamedLookup kExecute{
    kErrSQLEXECUTE,
    "conn_ref",
    "ref",
    "ERROR: MISSING REQUIRED PARAMETER: conn_ref (or ref)<br>- You must specify the SQLConnect "
    "variable name to use.",
    "ERROR: COULD NOT FIND SQL CONNECTION \"",
    "\".<br>- Subsequent SQL commands attempting to use that connection ID will fail."};
constexpr NamedLookup kResult{kErrSQLRESULT,
                              "result_ref",
                              "ref",
                              "ERROR: MISSING REQUIRED PARAMETER: result_ref (or ref)<br>- You "
                              "must specify the name of an open SQLResult to use.",
                              "ERROR: COULD NOT FIND SQLRESULT \"",
                              kResultNotFoundAfter};
constexpr NamedLookup kInfo{
    kErrSQLINFO,
    "conn_ref",
    "ref",
    "ERROR: MISSING REQUIRED PARAMETER: conn_ref (or ref)<br>- You must specify the name of an "
    "open connection (SQLConnect variable) to use.",
    "ERROR: COULD NOT FIND SQLCONNECT VARIABLE \"",
    kResultNotFoundAfter};
constexpr NamedLookup kRelease{kErrSQLRELEASE,
                               "result_ref",
                               "ref",
                               "ERROR: MISSING REQUIRED PARAMETER: result_ref (or ref)<br>- You "
                               "must specify the name of an open SQLResult to close.",
                               "ERROR: COULD NOT FIND SQLRESULT \"",
                               kResultNotFoundAfter};
constexpr NamedLookup kDisconnect{
    kErrSQLDISCONNECT,
    "conn_ref",
    "ref",
    "ERROR: MISSING REQUIRED PARAMETER: conn_ref (or ref)<br>- You must specify the name of an "
    "open SQLConnect connection to close.",
    "ERROR: COULD NOT FIND SQLCONNECT \"",
    kResultNotFoundAfter};

// Reports the missing reference (null `name`) or the name that no store holds.
void ReportLookup(CContext* context, OutputStream* output, const NamedLookup& lookup,
                  const char* name) {
  if (!name) {
    ReportPageTextError(context, output, lookup.errorName, lookup.missing);
    return;
  }
  std::string message = Framed(lookup.notFound, name, lookup.notFoundAfter);
  ReportPageTextError(context, output, lookup.errorName, message.c_str());
}

// SQLEXECUTE, SQLRESULT, SQLINFO: look the reference up and report it.
template <const NamedLookup& kLookup>
class CSQLNamedContext : public CContext {
 public:
  using CContext::CContext;

  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    if (output) {
      ReportLookup(this, output, kLookup,
                   FirstParam(*this, kLookup.reference, kLookup.otherReference));
    }
    return SkipContent(this, text, caller);
  }
};

// [SQLRelease result_ref=name] and [SQLDisconnect conn_ref=name]: the name is
// the reference parameter, else the whole parameter text.
template <const NamedLookup& kLookup>
const char* ReleaseValue(CApplicationContext& app, const char* afterName, OutputStream* output,
                         CContext* caller) {
  ValueParams params(&app, afterName, output, caller);
  if (!output) return params.Next();
  const char* name = params.Find(kLookup.reference);
  if (!name) name = params.Find(kLookup.otherReference);
  if (!name && params.HasText()) name = params.Text();
  ReportLookup(&app, output, kLookup, name);
  return params.Next();
}

const TagEntry kSqlConnectionTags[] = {
    {"SQLCONNECT", MakeTag<CSQLConnectContext>},
    {"SQLEXECUTE", MakeTag<CSQLNamedContext<kExecute>>},
    {"SQLRESULT", MakeTag<CSQLNamedContext<kResult>>},
    {"SQLINFO", MakeTag<CSQLNamedContext<kInfo>>},
};
const TagFamily kSqlConnectionFamily(kSqlConnectionTags);

const ApplicationValueEntry kSqlConnectionValues[] = {
    {"SQLRELEASE", ReleaseValue<kRelease>, 460},
    {"SQLDISCONNECT", ReleaseValue<kDisconnect>, 470},
};
const ApplicationValueFamily kSqlConnectionValueFamily(kSqlConnectionValues);

}  // namespace

/*
 * Maps the request's command name to a handler through a fixed table, searched in order, that
 * stops at the first name TextCompare finds equal. Also checks the REQUIREDFIELDS form list and
 * reports each missing field.
 */
#include "frontend/url_commands.h"

#include <cstring>
#include <string>

#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "base/request_data.h"
#include "base/settings.h"
#include "base/text_util.h"
#include "db/db_cache.h"
#include "engine/context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "frontend/admin_page.h"
#include "frontend/status_page.h"
#include "frontend/template_fetch.h"

namespace {

void Quit(RequestData*, CContext* functionSpace, OutputStream* body) {
  ReportMessage(functionSpace, body, kErrQuitFeedback);
  FlushAllDatabases();
}

struct UrlCommand {
  const char* name;  // as request->pathArgs names it, any case
  void (*run)(RequestData* request, CContext* functionSpace, OutputStream* body);
};

constexpr UrlCommand kUrlCommands[] = {
    {"SHOWPAGE", ShowPage},
    {"ADMINPUT", RunAdminPage},
    {"QUIT", Quit},
    {"STATUS", RunStatusPage},
};

}  // namespace

bool RequiredFieldsPresent(CContext* functionSpace, const CgiParameters* formArgs,
                           OutputStream* body) {
  const char* list = formArgs ? formArgs->Find("REQUIREDFIELDS") : nullptr;
  if (!list) return true;
  // strtok_r writes NULs, so it splits a copy. Field names are separated by commas, plus signs and
  // spaces.
  std::string names(list);
  bool allPresent = true;
  for (char *save = nullptr, *field = strtok_r(names.data(), ",+ ", &save); field;
       field = strtok_r(nullptr, ",+ ", &save)) {
    const char* value = formArgs->Find(field);
    // Every missing field is reported, not just the first; for example, "name,email" with email
    // empty reports email and returns false.
    if (!value || !*value) {
      ReportMessage(functionSpace, body, kErrRequiredField, field);
      allPresent = false;
    }
  }
  return allPresent;
}

void DispatchCommand(RequestData* request, CContext* functionSpace, OutputStream* body) {
  for (const UrlCommand& command : kUrlCommands) {
    if (TextCompare(request->pathArgs, command.name) == 0) {
      command.run(request, functionSpace, body);
      return;
    }
  }
}

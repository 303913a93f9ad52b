#include "frontend/url_commands.h"

#include <cstring>
#include <string>

#include "config/admin_page.h"
#include "config/engine_prefs.h"
#include "db/db_cache.h"
#include "engine/context.h"
#include "engine/output_stream.h"
#include "engine/text_util.h"
#include "frontend/cgi_parameters.h"
#include "frontend/error_report.h"
#include "frontend/request_data.h"
#include "frontend/template_fetch.h"

namespace {

constexpr const char* kGroupChecker = "MultiGroupChecker";

// The answer to a guarded command when the installation has no group
// checker: nobody can prove to be an administrator.
[[noreturn]] void RefuseWithoutChecker(CContext* functionSpace) {
  auto* response = new COutputStream(256);
  response->WriteText("HTTP/1.0 403 Forbidden\r\nContent-type: text/html\r\n\r\n");
  ReportMessage(functionSpace, response, "NoGroupChecker", kGroupChecker);
  throw response;
}

// An empty checker would let everybody through: it counts as none.
bool HasGroupChecker() {
  TemplateLocker holder(TheTemplateCache());
  const char* text = GetEngineTemplate(holder, kGroupChecker);
  return text && text[std::strspn(text, " \t\r\n")] != '\0';
}

void Quit(CContext* functionSpace, COutputStream* body) {
  ReportMessage(functionSpace, body, "QuitFeedback");
  FlushAllDatabases();
}

}  // namespace

void RequireAdministrator(RequestData*, CContext* functionSpace) {
  constexpr const char* kProtectAdmin = "[protect admin]";
  if (!HasGroupChecker()) RefuseWithoutChecker(functionSpace);
  COutputStream scratch(100);
  functionSpace->Run(kProtectAdmin, &scratch, functionSpace);
  // Copied through unanswered, the check did not run: nobody passed it.
  if (TextFind(scratch.GetText(), kProtectAdmin)) RefuseWithoutChecker(functionSpace);
}

void CheckCommandSecurity(RequestData* request, CContext* functionSpace, COutputStream*) {
  if (!IsSwitchOn(PrefTextValue(PrefText::CommandSecurity))) return;
  const char* allowed = PrefTextValue(PrefText::CommandsAllowed);
  if (TextFind(allowed, request->pathArgs)) return;
  RequireAdministrator(request, functionSpace);
}

bool RequiredFieldsPresent(CContext* functionSpace, const CCGIParameters* formArgs,
                           COutputStream* body) {
  const char* list = formArgs ? formArgs->Find("REQUIREDFIELDS") : nullptr;
  if (!list) return true;
  std::string names(list);
  bool allPresent = true;
  for (char *save = nullptr, *field = strtok_r(names.data(), ",+ ", &save); field;
       field = strtok_r(nullptr, ",+ ", &save)) {
    const char* value = formArgs->Find(field);
    if (!value || !*value) {
      ReportMessage(functionSpace, body, "RequiredField", field);
      allPresent = false;
    }
  }
  return allPresent;
}

void DispatchCommand(RequestData* request, CContext* functionSpace, COutputStream* body) {
  if (TextCompare(request->pathArgs, "SHOWPAGE") == 0) {
    ShowPage(request, functionSpace, body);
  } else if (TextCompare(request->pathArgs, "ADMINPUT") == 0) {
    RunAdminPage(request, functionSpace, body);
  } else if (TextCompare(request->pathArgs, "QUIT") == 0) {
    Quit(functionSpace, body);
  }
}

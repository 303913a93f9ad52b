#include "frontend/admin_page.h"

#include <cstring>

#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "base/request_data.h"
#include "config/engine_prefs.h"
#include "engine/context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "frontend/command_guard.h"
#include "frontend/status_line.h"
#include "frontend/template_fetch.h"

namespace {

// The form fields the page stores, in the order they are applied.
constexpr const char* kAdminFields[] = {
    "WebServerFolder",
    "ServerApplicationType",
    "CacheTemplates",
    "CommandSecurity",
    "CommandsAllowed",
    "CheckTemplateExtensions",
    "ValidTemplateExtensions",
    "CheckDatabaseExtensions",
    "ValidDatabaseExtensions",
    "ShoppingCartFolder",
    "OrdersFolder",
    "AutoReload",
    "SecurePayFolder",
    "MaxFound",
    "CartMode",
    "CenturyBreak",
    "LineItemChangePassword",
    "DeadlockSeconds",
    "AbsolutePath",
    "ZapNulls",
    "MathUseDateFormat",
    "ProcessSSI",
    "InterpretAll",
    "DateFormat",
    "TimeFormat",
    "FirstMimeHeader",
    "ThreadMem",
    "ThreadSwitchTicks",
    "DebugLevel",
    "CatchSignal",
    "SecureFileMode",
    "InsecureFileMode",
    "PreParseScript",
    "PurchaseTimeStamp",
    "PostParseScript",
    "SafeWriteDatabase",
    "LogError",
    "DisplayError",
    "SynchThreads",
    "LimitThreads",
    "CheckTemplateInterval",
    "AutoCommit",
    "POPMailServer",
    "MailSMTPPort",
    "MailAuthUser",
    "MailAuthValid",
    "MailAuthPassword",
    "EMailLogFolder",
    "EMailSeconds",
    "EMailFolder",
    "ProblemEMailFolder",
    "CompletedEMailFolder",
};

bool HasNonBlank(const char* text) { return std::strspn(text, " ") < std::strlen(text); }

void StoreField(const char* field, const char* value) {
  bool firstMimeHeader = std::strcmp(field, "FirstMimeHeader") == 0;
  // An empty or blank password field keeps the stored password.
  if (std::strcmp(field, "MailAuthPassword") == 0 && !HasNonBlank(value)) return;
  gEnginePrefs->SetPref(field, value);
  if (firstMimeHeader) SetKeptStatusLine(value);
}

}  // namespace

void RunAdminPage(RequestData* request, CContext* functionSpace, OutputStream* body) {
  RequireAdministrator(request, functionSpace);
  TemplateLocker holder(TheTemplateCache());
  bool interpret = false;
  const char* text = FetchRequestedTemplate(functionSpace, request, body, holder, &interpret);
  if (!text) return;
  if (!interpret) {
    body->Write(text, holder.HeldItem()->Size());
    return;
  }
  for (const char* field : kAdminFields) {
    const char* value = request->formArgs->Find(field);
    if (value) StoreField(field, value);
  }
  functionSpace->Run(text, body, functionSpace);
  // The page has said the values are stored: say so when the file was not.
  if (gEnginePrefs->SavePrefs() != 0) {
    ReportError(functionSpace, body, kErrPrefsNotSaved, gEnginePrefs->FileName());
  }
}

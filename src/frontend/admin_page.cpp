#include "frontend/admin_page.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "base/replacement_response.h"
#include "base/request_data.h"
#include "base/text_util.h"
#include "config/engine_prefs.h"
#include "engine/context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/error_texts.h"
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

// The host and port of an origin or URL: what follows "scheme://" up to the
// path, query or fragment.
std::string HostOfUrl(const char* url) {
  const char* start = std::strstr(url, "://");
  start = start ? start + 3 : url;
  return std::string(start, std::strcspn(start, "/?#"));
}

// A browser sends the administrator's cached credentials with any request to
// this host, also one that a page of another site makes, so the standard
// headers decide where the form came from: Origin when present ("null" and
// anything else that does not name the host the request was sent to is
// another site), else Referer when present. A request with neither (a
// command-line client) is taken as this site's.
bool FromOtherSite(const RequestData& request) {
  const char* host = request.mimeHeaders->Find("HTTP_HOST");
  if (const char* origin = request.mimeHeaders->Find("HTTP_ORIGIN")) {
    return !host || !std::strstr(origin, "://") ||
           TextCompare(HostOfUrl(origin).c_str(), host) != 0;
  }
  if (!request.referer[0]) return false;
  return !host || TextCompare(HostOfUrl(request.referer).c_str(), host) != 0;
}

[[noreturn]] void RefuseOtherSite() {
  auto response = std::make_unique<OutputStream>(256);
  response->WriteText("HTTP/1.0 403 Forbidden\r\nContent-type: text/html\r\n\r\n");
  response->WriteText(kAdminFromOtherSiteText);
  ThrowReplacementResponse(std::move(response));
}

}  // namespace

void RunAdminPage(RequestData* request, CContext* functionSpace, OutputStream* body) {
  // Only a post changes preferences (a link or an image cannot), and only one
  // sent from this site.
  const bool changes = std::strcmp(request->httpMethod, "POST") == 0;
  if (changes && FromOtherSite(*request)) RefuseOtherSite();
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
    const char* value = changes ? request->formArgs->Find(field) : nullptr;
    if (value) StoreField(field, value);
  }
  functionSpace->Run(text, body, functionSpace);
  // The page has said the values are stored: say so when the file was not.
  if (changes && gEnginePrefs->SavePrefs() != 0) {
    ReportError(functionSpace, body, kErrPrefsNotSaved, gEnginePrefs->FileName());
  }
}

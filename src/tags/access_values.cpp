// The engine's access control: [authenticate realm] ends the page with a
// request for credentials, and [protect groups] has the installation's group
// checker template decide whether the client may see the page. A page under
// [protect ...] never goes on unchecked: without a group checker it ends with
// the request for credentials too.
#include <memory>
#include <string>
#include <utility>

#include "base/cgi_parameters.h"
#include "base/header_text.h"
#include "base/output_stream.h"
#include "base/page_end.h"
#include "base/replacement_response.h"
#include "base/request_data.h"
#include "base/sandbox_test.h"
#include "base/text_util.h"
#include "engine/application_context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/html_form_context.h"
#include "engine/interpreter.h"
#include "engine/template_cache.h"
#include "engine/value_params.h"

namespace {

constexpr std::size_t kResponseCapacity = 128;
constexpr std::size_t kScratchCapacity = 256;
constexpr const char* kAuthenticatedMarker = "_VNTX_USER_AUTHENTICATED_";
constexpr const char* kSandboxRootGroup = "GROUPS=_VNTX_SANDBOX_ROOT_";

// An installation template, or null when it is missing or empty.
const char* CheckerTemplate(TemplateLocker& holder, const char* name) {
  const char* text = GetEngineTemplate(holder, name);
  return text && *text ? text : nullptr;
}

// Ends the page with a request for credentials in the realm of `realmText`
// ("realm=..."): the installation's "AuthenticateChecker" page when there is
// one, else a 401 status; either way followed by the "BadPassword" message.
[[noreturn]] void ThrowAuthorisationRequest(CApplicationContext& app, const std::string& realmText,
                                            CContext* caller) {
  auto response = std::make_unique<OutputStream>(kResponseCapacity);
  TemplateLocker holder(TheTemplateCache());
  if (const char* checker = CheckerTemplate(holder, "AuthenticateChecker")) {
    CHTMLFormContext scope(caller, "AUTHENTICATEFORM");
    scope.SetParamsText(realmText.c_str());
    response->WriteText("\r\nContent-type: text/html\r\n\r\n");
    Interpret(&app, checker, response.get(), &scope);
  } else {
    CgiParameters realm;
    realm.Parse(realmText.c_str(), false);
    OutputStream interpreted(kScratchCapacity);
    if (const char* name = realm.Find("REALM")) Interpret(&app, name, &interpreted, caller);
    response->Write(BasicAuthChallenge(interpreted.GetText()));
    response->WriteText("\r\n");
  }
  ReportMessage(caller, response.get(), kErrBadPassword);
  ThrowReplacementResponse(std::move(response));
}

const char* Authenticate(CApplicationContext& app, const char* afterName, OutputStream* output,
                         CContext* caller) {
  ValueParams params(&app, afterName, output, caller);
  if (!output) return params.Next();
  std::string realm = params.Text();
  if (!TextBeginsWith(realm.c_str(), "realm=")) realm = "realm=" + realm;
  ThrowAuthorisationRequest(app, realm, caller);
}

// Holds the request in root mode while the checker runs as the engine's own
// administrator check; clears it afterwards, also when an exception passes.
class RootMode {
 public:
  explicit RootMode(RequestData* request) : request_(request) {
    if (request_) request_->rootMode = 1;
  }
  ~RootMode() {
    if (request_) request_->rootMode = 0;
  }
  RootMode(const RootMode&) = delete;
  RootMode& operator=(const RootMode&) = delete;

 private:
  RequestData* request_;  // not owned; may be null
};

[[noreturn]] void EndUnchecked(CHTMLFormContext& scope) {
  if (scope.request) scope.request->rootMode = 0;
  throw PageEnd::CheckerFailed();
}

bool IsReplacedResponse(const PageEnd& end) {
  return end.GetKind() == PageEnd::Kind::kReplacedResponse;
}

// One run of the group checker. A replacement response passes on; any other
// failure, exhausted memory included, ends the page as a failed check rather
// than letting it go on unchecked.
void RunChecker(CHTMLFormContext& scope, const char* checker, OutputStream* output,
                CContext* caller) {
  try {
    scope.Run(checker, output, caller);
  } catch (const PageEnd& end) {
    if (IsReplacedResponse(end)) throw;
    EndUnchecked(scope);
  } catch (...) {
    EndUnchecked(scope);
  }
}

// An administrator of a sandbox may be one of the engine itself: the checker
// is asked again for the engine's root group.
bool MayTryEngineRoot(const CHTMLFormContext& scope) {
  const char* groups = scope.Param("GROUPS");
  return SandboxTestPasses(scope.request) && groups && TextFind(groups, "admin");
}

void RunCheckerAsEngineRoot(CHTMLFormContext& scope, const char* checker, OutputStream* output,
                            CContext* caller) {
  RootMode root(scope.request);
  scope.OwnParams()->SetParameters(kSandboxRootGroup, false);
  RunChecker(scope, checker, output, caller);
}

bool QueryAuthorised(CHTMLFormContext& scope, const char* checker, CContext* caller) {
  if (!checker) return false;
  scope.OwnParams()->SetParameters("query_mode=T", false);
  OutputStream scratch(kScratchCapacity);
  RunChecker(scope, checker, &scratch, caller);
  if (TextFind(scratch.GetText(), kAuthenticatedMarker)) return true;
  if (!MayTryEngineRoot(scope)) return false;
  RunCheckerAsEngineRoot(scope, checker, &scratch, caller);
  return TextFind(scratch.GetText(), kAuthenticatedMarker) != nullptr;
}

void CheckGroups(CHTMLFormContext& scope, const char* checker, OutputStream* output,
                 CContext* caller) {
  try {
    RunChecker(scope, checker, output, caller);
  } catch (const PageEnd& refusal) {
    if (!IsReplacedResponse(refusal) || !MayTryEngineRoot(scope)) throw;
    RunCheckerAsEngineRoot(scope, checker, output, caller);
  }
}

const char* Protect(CApplicationContext& app, const char* afterName, OutputStream* output,
                    CContext* caller) {
  ValueParams params(&app, afterName, output, caller);
  if (!output) return params.Next();
  std::string groups = params.Text();
  if (!TextFind(groups.c_str(), "groups=")) groups = "groups=" + groups;
  CHTMLFormContext scope(caller, "PROTECTFORM");
  scope.SetXMLSyntax(false);
  scope.SetParamsText(groups.c_str());
  TemplateLocker holder(TheTemplateCache());
  const char* checker = CheckerTemplate(holder, "MultiGroupChecker");
  if (scope.Param("USERNAME") && scope.Param("PASSWORD")) {
    output->WriteText(QueryAuthorised(scope, checker, caller) ? "T" : "F");
  } else if (checker) {
    CheckGroups(scope, checker, output, caller);
  } else {
    const char* names = scope.Param("GROUPS");
    ThrowAuthorisationRequest(app, "realm=" + URLEncode(names ? names : ""), caller);
  }
  return params.Next();
}

const ApplicationValueEntry kAccessValues[] = {
    {"PROTECT", Protect, 210},
    {"AUTHENTICATE", Authenticate, 260},
};
const ApplicationValueFamily kAccessValueFamily(kAccessValues);

}  // namespace

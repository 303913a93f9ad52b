#include "frontend/command_guard.h"

#include <cstring>
#include <memory>
#include <utility>

#include "base/output_stream.h"
#include "base/replacement_response.h"
#include "base/request_data.h"
#include "base/settings.h"
#include "base/text_util.h"
#include "engine/context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/template_cache.h"

namespace {

constexpr const char* kGroupChecker = "MultiGroupChecker";

// The answer to a guarded command when the installation has no group
// checker: nobody can prove to be an administrator.
[[noreturn]] void RefuseWithoutChecker(CContext* functionSpace) {
  auto response = std::make_unique<OutputStream>(256);
  response->WriteText("HTTP/1.0 403 Forbidden\r\nContent-type: text/html\r\n\r\n");
  ReportMessage(functionSpace, response.get(), kErrNoGroupChecker, kGroupChecker);
  ThrowReplacementResponse(std::move(response));
}

}  // namespace

void RequireAdministrator(RequestData*, CContext* functionSpace) {
  constexpr const char* kProtectAdmin = "[protect admin]";
  if (!HasGroupChecker()) RefuseWithoutChecker(functionSpace);
  OutputStream scratch(100);
  functionSpace->Run(kProtectAdmin, &scratch, functionSpace);
  // Copied through unanswered, the check did not run: nobody passed it.
  if (TextFind(scratch.GetText(), kProtectAdmin)) RefuseWithoutChecker(functionSpace);
}

void CheckCommandSecurity(RequestData* request, CContext* functionSpace, OutputStream*) {
  // STATUS keeps its own guard (a local client or an administrator), also
  // when CommandSecurity is off: it shows what other clients are doing.
  if (TextCompare(request->pathArgs, "STATUS") == 0) return;
  if (!IsSwitchOn(PrefTextValue(PrefText::CommandSecurity))) return;
  const char* allowed = PrefTextValue(PrefText::CommandsAllowed);
  if (TextFind(allowed, request->pathArgs)) return;
  RequireAdministrator(request, functionSpace);
}

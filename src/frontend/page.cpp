/*
 * Turns one request into a response. It binds the request to the thread and its sandbox, picks the
 * command and builds the chain of contexts (form, application, browser, function space). It then
 * writes the kept status line and the default headers, and runs the command steps under an
 * exception handler. A thrown PageEnd replaces the response, reports low memory or keeps the page
 * as written; any other exception is logged. Afterwards the page's duration is kept for the next
 * page's debug line and the page slot records the end.
 */
#include "frontend/page.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "base/page_end.h"
#include "base/request_data.h"
#include "base/settings.h"
#include "base/text_util.h"
#include "base/tick_count.h"
#include "config/sandbox_registry.h"
#include "db/db_cache.h"
#include "engine/application_context.h"
#include "engine/browser_context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/function_space.h"
#include "engine/html_form_context.h"
#include "frontend/command_guard.h"
#include "frontend/error_log.h"
#include "frontend/page_slots.h"
#include "frontend/slow_log.h"
#include "frontend/status_line.h"
#include "frontend/template_fetch.h"
#include "frontend/url_commands.h"

namespace {

// At or beyond this many bytes the body is dropped before the low-memory report is written into
// it.
constexpr std::size_t kLowMemoryBodyLimit = 950001;
constexpr std::size_t kPostParseCapacity = 32768;
constexpr const char* kPageMissingStatusLine = "HTTP/1.0 404 Not Found";

// Ticks the previous page took, for the debug log line of the next one.
std::atomic<std::int64_t> gPageDuration{0};

void StartRequest(RequestData* r, OutputStream* body) {
  // The sandbox is zeroed before BindPageToSandbox so that nothing of the previous request's
  // sandbox remains.
  BoundedCopy(r->sourceFile, r->physicalPath, kPathMax);
  std::memset(&r->sandbox, 0, sizeof r->sandbox);
  BindPageToSandbox(r->physicalPath, r);
  r->output = body;
  // RequestData is reused from request to request: the old binary body is freed, and fresh error
  // and order-number streams replace the old ones, which FinishRequest deletes again.
  std::free(r->binaryBody);
  r->binaryBody = nullptr;
  r->binaryBodyLength = 0;
  delete r->lastError;
  r->lastError = new OutputStream(64);
  delete r->lastOrderNumber;
  r->lastOrderNumber = new OutputStream(64);
  r->rootMode = 1;
  r->pageMissing = false;
  SetCurrentRequest(r);
  r->startTicks = static_cast<std::int32_t>(TickCount());
}

void FinishRequest(RequestData* r, std::int64_t pageStartTicks) {
  // Kept in an atomic for WriteDebugLogLine on the next page, which may run on another thread.
  gPageDuration = TickCount() - pageStartTicks;
  delete r->lastError;
  r->lastError = nullptr;
  delete r->lastOrderNumber;
  r->lastOrderNumber = nullptr;
}

// "command", else "cmd", when at most 255 characters; else SHOWPAGE.
void SelectCommand(RequestData* r) {
  // SHOWPAGE is written first, so it stays when neither field is present or the command is too
  // long.
  BoundedCopy(r->pathArgs, "SHOWPAGE", kPathArgsMax);
  const char* command = r->formArgs->Find("command");
  if (!command) command = r->formArgs->Find("cmd");
  if (command && std::strlen(command) <= kPathArgsMax) {
    BoundedCopy(r->pathArgs, command, kPathArgsMax);
  }
}

// The text changes once a second: each thread keeps the one it formatted last.
const char* GreenwichNow() {
  // Each thread returns its own buffer, so the pointer stays valid until that same thread formats
  // a newer second.
  thread_local std::time_t second = -1;
  thread_local char text[64];
  std::time_t now = std::time(nullptr);
  if (now != second) {
    std::tm gmt;
    gmtime_r(&now, &gmt);
    std::strftime(text, sizeof text, "%a, %b %d %Y %H:%M:%S GMT", &gmt);
    second = now;
  }
  return text;
}

void SetDefaultHeaders(TextVarStore& headers, const RequestData& r) {
  const char* now = GreenwichNow();
  headers.Set("Content-type", "text/html");
  headers.Set("Server", r.serverSoftware);
  headers.Set("Connection", "close");
  headers.Set("MIME-Version", "1.0");
  headers.Set("Date", now);
  // An Expires equal to Date marks the page as stale at once, so caches fetch it again.
  headers.Set("Expires", now);
}

void WriteHeaderLines(const CBrowserContext& browser, OutputStream* headers) {
  const TextVarStore& list = browser.HeaderList();
  for (int i = 0; i < list.Count(); ++i) {
    // Each line is preceded by CRLF rather than followed by one, so the block continues the status
    // line already in headers.
    headers->Write("\r\n", 2);
    headers->Write(list.At(i)->Key());
    headers->Write(": ", 2);
    headers->WriteText(list.At(i)->Value());
  }
  browser.WriteCookieLines(headers);
}

// Runs the engine template `name` when `enabled`, into `output`.
void RunParseScript(bool enabled, const char* name, CContext* functionSpace,
                    OutputStream* output) {
  if (!enabled) return;
  functionSpace->SetXMLSyntax(false);
  // The holder stays in scope through Run, so the cache stays locked while the template text is
  // used.
  TemplateLocker holder(TheTemplateCache());
  if (const char* text = GetEngineTemplate(holder, name)) {
    functionSpace->Run(text, output, functionSpace);
  }
}

// Steps that run under the page's exception handler.
void RunCommandSteps(RequestData* r, CHTMLFormContext& form, CBrowserContext& browser,
                     CContext& functionSpace, OutputStream* body, OutputStream* headers) {
  form.OwnParams()->CopyFrom(*r->formArgs);
  CheckCommandSecurity(r, &functionSpace, body);
  // When required fields are missing, neither the parse scripts nor the command run, but the
  // commit sweep and the header lines still do.
  if (RequiredFieldsPresent(&functionSpace, r->formArgs, body)) {
    RunParseScript(PrefNumberValue(PrefNumber::PreParseScript) != 0, "PreParseScript",
                   &functionSpace, body);
    DispatchCommand(r, &functionSpace, body);
    if (PrefNumberValue(PrefNumber::PostParseScript) != 0) {
      // The post-parse script's output replaces the whole body written so far.
      OutputStream replacement(kPostParseCapacity);
      RunParseScript(true, "PostParseScript", &functionSpace, &replacement);
      body->Reset();
      body->Write(replacement.Data(), replacement.GetSize());
    }
  }
  if (AutoCommitIsOn()) CommitSweep();
  // An error text served as the page would be indexed and cached as if it
  // were one; headers holds only the status line at this point.
  if (r->pageMissing) {
    headers->Reset();
    headers->WriteText(kPageMissingStatusLine);
  }
  WriteHeaderLines(browser, headers);
}

// A thrown response replaces status line, headers and body when it holds a
// blank line; otherwise the page stays as it was.
void UseThrownResponse(const OutputStream& thrown, OutputStream* body, OutputStream* headers) {
  std::string text(thrown.Data(), thrown.GetSize());
  // For "HTTP/1.0 302 Found\r\nLocation: /x\r\n\r\nmoved", headers get the first two lines and the
  // body gets "moved"; the four bytes of the blank line go to neither.
  std::size_t blank = text.find("\r\n\r\n");
  if (blank == std::string::npos) return;
  headers->Reset();
  headers->Write(text.data(), blank);
  body->Reset();
  body->Write(text.data() + blank + 4, text.size() - blank - 4);
}

void ReportLowMemory(CBrowserContext& browser, OutputStream* body) {
  if (body->GetSize() >= kLowMemoryBodyLimit) body->Reset();
  ReportError(&browser, body, kErrLowRAM);
}

}  // namespace

void ProcessPage(RequestData* request, OutputStream* body, OutputStream* headers) {
  StartRequest(request, body);
  // Read once, so that the slot's tag recording and the slow-page check below use the same
  // threshold.
  const long slowSeconds = PrefNumberValue(PrefNumber::SlowPageSeconds);
  NotePageStart(request->physicalPath, request->scriptName, slowSeconds);
  // Passes the previous page's duration, which FinishRequest stored.
  WriteDebugLogLine(*request, gPageDuration);
  SelectCommand(request);
  CHTMLFormContext form(nullptr, "HTMLFORM");
  form.request = request;
  CApplicationContext application(&form, request);
  CBrowserContext browser(&application, request);
  CFunctionSpaceContext functionSpace(&browser);
  // The status line opens headers; the header lines are appended after the steps by
  // WriteHeaderLines.
  headers->WriteText(KeptStatusLine().c_str());
  SetDefaultHeaders(browser.HeaderList(), *request);
  try {
    RunCommandSteps(request, form, browser, functionSpace, body, headers);
  } catch (PageEnd& end) {
    // rootMode is set to 0 only on exceptional exits; the normal path leaves it at the 1 set by
    // StartRequest.
    request->rootMode = 0;
    switch (end.GetKind()) {
      case PageEnd::Kind::kReplacedResponse:
        UseThrownResponse(*end.TakeResponse(), body, headers);
        break;
      case PageEnd::Kind::kOutOfMemory:
        ReportLowMemory(browser, body);
        break;
      case PageEnd::Kind::kCheckerFailed:  // the page ends with what was written so far
        break;
    }
  } catch (...) {
    request->rootMode = 0;
    // Body and headers stay as they were when the exception was thrown; only the error log records
    // it.
    WriteUnknownExceptionLog(*request);
  }
  // The duration is measured from the application context's creation, not from the request's
  // startTicks.
  FinishRequest(request, application.CreationTicks());
  double seconds = NotePageEnd();
  // A page is logged only when the watch is on and its time is strictly above the threshold, e.g.
  // with 5 set, 5.2 seconds is logged and 5.0 is not.
  if (slowSeconds > 0 && seconds > static_cast<double>(slowSeconds)) {
    LogEndedSlowPage(request->physicalPath, request->scriptName, seconds, slowSeconds);
  }
}

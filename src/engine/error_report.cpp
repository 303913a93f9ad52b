/*
 * Turns an error name and four parameters into page text. When the table has a message template,
 * it is interpreted in a CErrorContext below the reporter. Without a row, a fixed unknown-error
 * text lists the name and the parameters. Report first records each error in the request's
 * last-error stream. It then stops when output is null, errors are suppressed or an ERROR context
 * is already on the chain. Otherwise it builds the message once and shows it, runs the error
 * template, or both, as the DisplayError and LogError preferences say. ReportMessage skips all of
 * these checks except the one for an ERROR context.
 */
#include "engine/error_report.h"

#include <string>

#include "base/output_stream.h"
#include "base/request_data.h"
#include "base/settings.h"
#include "engine/error_context.h"
#include "engine/error_messages.h"
#include "engine/error_template.h"
#include "engine/error_texts.h"

namespace {

const char* OrEmpty(const char* text) { return text ? text : ""; }

// A report made while a message or the error template is interpreted is
// dropped, so a faulty message cannot recurse.
bool InsideErrorContext(CContext* context) {
  // FindContextNamed walks up from `context`, so an ERROR context anywhere above the reporter
  // counts.
  return context && FindContextNamed(context, "ERROR") != nullptr;
}

void RecordLastError(const char* name, const char* const params[4]) {
  RequestData* request = CurrentRequest();
  if (!request || !request->lastError) return;
  OutputStream* last = request->lastError;
  // Only the newest error is kept. For example, RequiredParam with FORM and name gives
  // "RequiredParam | FORM | name |  | ". RunErrorTemplate compares this text before and after
  // running the template.
  last->Reset();
  last->WriteText(name);
  for (int i = 0; i < 4; ++i) {
    last->WriteText(" | ");
    last->WriteText(params[i]);
  }
}

constexpr unsigned kFirstParam = 1u;  // the page-text mask of the first parameter

void WriteMessage(CContext* context, OutputStream* output, const char* name,
                  const char* const params[4], unsigned pageTextParams) {
  if (InsideErrorContext(context)) return;
  // The error context lives in this frame, so its message is copied into `output` before
  // returning.
  CErrorContext error(context, params[0], params[1], params[2], params[3], pageTextParams);
  OutputStream& message = error.Message();
  std::string text;
  if (LookupErrorMessage(OrEmpty(name), &text)) {
    // With the error context as both self and caller, the template's names are asked of it first,
    // then of the reporter's chain.
    error.Run(text.c_str(), &message, &error);
  } else {
    message.WriteText(kUnknownErrorText);
    WriteHtmlEscaped(&message, OrEmpty(name));
    for (int i = 0; i < 4; ++i) {
      message.WriteText("<br>");
      // Page-text parameters are written unescaped, as in CErrorContext.
      if ((pageTextParams >> i) & 1u) {
        message.WriteText(params[i]);
      } else {
        WriteHtmlEscaped(&message, params[i]);
      }
    }
  }
  if (output) output->Write(message.Data(), message.GetSize());
}

void Report(CContext* context, OutputStream* output, const char* name, const char* const params[4],
            unsigned pageTextParams) {
  RecordLastError(OrEmpty(name), params);
  // Recording comes before these checks, so suppressed or nested errors still update lastError.
  if (!output || (context && context->suppressErrors) || InsideErrorContext(context)) return;
  // Each preference is on at 1 or more; with both off, no message is built.
  bool display = PrefNumberValue(PrefNumber::DisplayError) >= 1;
  bool log = PrefNumberValue(PrefNumber::LogError) >= 1;
  if (!display && !log) return;
  OutputStream message(32768);
  WriteMessage(context, &message, name, params, pageTextParams);
  if (display) output->Write(message.Data(), message.GetSize());
  // The template gets the finished message with the same parameters and mask.
  if (log) RunErrorTemplate(context, message, params, pageTextParams);
}

}  // namespace

void ReportMessage(CContext* context, OutputStream* output, const char* name, const char* param1,
                   const char* param2, const char* param3, const char* param4) {
  const char* params[4] = {OrEmpty(param1), OrEmpty(param2), OrEmpty(param3), OrEmpty(param4)};
  WriteMessage(context, output, name, params, 0);
}

void ReportError(CContext* context, OutputStream* output, const char* name, const char* param1,
                 const char* param2, const char* param3, const char* param4) {
  const char* params[4] = {OrEmpty(param1), OrEmpty(param2), OrEmpty(param3), OrEmpty(param4)};
  Report(context, output, name, params, 0);
}

void ReportPageTextError(CContext* context, OutputStream* output, const char* name,
                         const char* pageText, const char* param2) {
  // kFirstParam marks only the first parameter as page text.
  const char* params[4] = {OrEmpty(pageText), OrEmpty(param2), "", ""};
  Report(context, output, name, params, kFirstParam);
}

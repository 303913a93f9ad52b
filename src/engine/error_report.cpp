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
  return context && FindContextNamed(context, "ERROR") != nullptr;
}

void RecordLastError(const char* name, const char* const params[4]) {
  RequestData* request = CurrentRequest();
  if (!request || !request->lastError) return;
  OutputStream* last = request->lastError;
  last->Reset();
  last->WriteText(name);
  for (int i = 0; i < 4; ++i) {
    last->WriteText(" | ");
    last->WriteText(params[i]);
  }
}

}  // namespace

void ReportMessage(CContext* context, OutputStream* output, const char* name, const char* param1,
                   const char* param2, const char* param3, const char* param4) {
  if (InsideErrorContext(context)) return;
  CErrorContext error(context, param1, param2, param3, param4);
  OutputStream& message = error.Message();
  std::string text;
  if (LookupErrorMessage(OrEmpty(name), &text)) {
    error.Run(text.c_str(), &message, &error);
  } else {
    message.WriteText(kUnknownErrorText);
    WriteHtmlEscaped(&message, OrEmpty(name));
    for (const char* p : {param1, param2, param3, param4}) {
      message.WriteText("<br>");
      WriteHtmlEscaped(&message, OrEmpty(p));
    }
  }
  if (output) output->Write(message.Data(), message.GetSize());
}

void ReportError(CContext* context, OutputStream* output, const char* name, const char* param1,
                 const char* param2, const char* param3, const char* param4) {
  const char* params[4] = {OrEmpty(param1), OrEmpty(param2), OrEmpty(param3), OrEmpty(param4)};
  RecordLastError(OrEmpty(name), params);
  if (!output || (context && context->suppressErrors) || InsideErrorContext(context)) return;
  bool display = PrefNumberValue(PrefNumber::DisplayError) >= 1;
  bool log = PrefNumberValue(PrefNumber::LogError) >= 1;
  if (!display && !log) return;
  OutputStream message(32768);
  ReportMessage(context, &message, name, params[0], params[1], params[2], params[3]);
  if (display) output->Write(message.Data(), message.GetSize());
  if (log) RunErrorTemplate(context, message, params);
}

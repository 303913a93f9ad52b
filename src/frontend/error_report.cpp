/*
 * Writes an error report as HTML text into an output stream: an opening line, the name, then each
 * of the four parameters after a "<br>" break. Nothing is written when there is no stream or when
 * any context up the parent chain is named ERROR. ReportError also stays silent when the context's
 * suppressErrors is set, and otherwise hands over to ReportMessage.
 */
#include "frontend/error_report.h"

#include <cstring>

#include "engine/context.h"
#include "engine/output_stream.h"

namespace {

// Reports raised while an error message is being shown are dropped.
bool InsideErrorMessage(CContext* context) {
  for (CContext* c = context; c; c = c->parent) {
    if (std::strcmp(c->name, "ERROR") == 0) return true;
  }
  return false;
}

}  // namespace

void ReportMessage(CContext* context, COutputStream* output, const char* name, const char* param1,
                   const char* param2, const char* param3, const char* param4) {
  if (!output || InsideErrorMessage(context)) return;
  output->WriteText("An unknown error occurred:<br>");
  output->WriteText(name);
  for (const char* param : {param1, param2, param3, param4}) {
    output->WriteText("<br>");
    output->WriteText(param);
  }
}

void ReportError(CContext* context, COutputStream* output, const char* name, const char* param1,
                 const char* param2, const char* param3, const char* param4) {
  if (!output || context->suppressErrors || InsideErrorMessage(context)) return;
  ReportMessage(context, output, name, param1, param2, param3, param4);
}

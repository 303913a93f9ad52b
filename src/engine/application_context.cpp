#include "engine/application_context.h"

#include "config/tick_count.h"
#include "engine/output_stream.h"
#include "engine/tag_grammar.h"
#include "engine/text_util.h"
#include "frontend/request_data.h"

CApplicationContext::CApplicationContext(CContext* parent, RequestData* pageRequest)
    : CContext(parent, "APPLICATION"), creationTicks_(TickCount()) {
  request = pageRequest;
  SetXMLSyntax(false);
  BoundedCopy(instanceName, "global", kInstanceNameMax);
}

const char* CApplicationContext::ResolveName(const char* text, COutputStream* output,
                                             CContext* caller) {
  if (const char* next = ResolveStoredValue(this, stores_, text, output, caller)) return next;
  constexpr std::size_t kLastErrorName = 15;
  if (MatchKeyword(text, "LAST_VNTX_ERROR")) {
    if (output && request && request->lastError) {
      output->Write(request->lastError->Data(), request->lastError->GetSize());
    }
    return AfterValueName(text, kLastErrorName);
  }
  return nullptr;
}

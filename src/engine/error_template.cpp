#include "engine/error_template.h"

#include <atomic>
#include <string>

#include "base/output_stream.h"
#include "base/request_data.h"
#include "base/system_log.h"
#include "engine/error_context.h"
#include "engine/template_cache.h"

namespace {

// Errors inside the template are not reported again (they could recurse),
// so one that keeps it from logging, a full disk say, would go unseen: the
// system log hears of it, once until the template runs without one.
std::atomic<bool> gFailureTold{false};

std::string LastErrorText(const RequestData* request) {
  if (!request || !request->lastError) return "";
  return std::string(request->lastError->Data(), request->lastError->GetSize());
}

}  // namespace

void RunErrorTemplate(CContext* reporter, OutputStream& message, const char* const params[4],
                      unsigned pageTextParams) {
  TemplateLocker holder(TheTemplateCache());
  const char* text = GetEngineTemplate(holder, "ErrorTemplate");
  if (!text) return;
  CErrorContext error(reporter, params[0], params[1], params[2], params[3], pageTextParams);
  error.Message().Write(message.Data(), message.GetSize());
  OutputStream discarded(32768);
  const RequestData* request = CurrentRequest();
  std::string reported = LastErrorText(request);
  error.Run(text, &discarded, &error);
  std::string inside = LastErrorText(request);
  if (inside == reported) {
    gFailureTold = false;
  } else if (!gFailureTold.exchange(true)) {
    SystemLog(("The error template met an error of its own: " + inside).c_str());
  }
}

#include "engine/error_template.h"

#include "base/output_stream.h"
#include "engine/error_context.h"
#include "engine/template_cache.h"

void RunErrorTemplate(CContext* reporter, OutputStream& message, const char* const params[4],
                      unsigned pageTextParams) {
  TemplateLocker holder(TheTemplateCache());
  const char* text = GetEngineTemplate(holder, "ErrorTemplate");
  if (!text) return;
  CErrorContext error(reporter, params[0], params[1], params[2], params[3], pageTextParams);
  error.Message().Write(message.Data(), message.GetSize());
  OutputStream discarded(32768);
  error.Run(text, &discarded, &error);
}

// The FORMAT tag: formats its interpreted body by the pattern in its FORMAT
// parameter, or in its whole parameter text.

#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "engine/context.h"
#include "engine/interpreter.h"
#include "engine/tag_registry.h"
#include "expr/format_value.h"
#include "tags/shared/skip_content.h"

namespace {

class CFormatContext : public CContext {
 public:
  using CContext::CContext;

  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    if (!output) return SkipContent(this, text, caller);
    std::string pattern = Pattern();
    OutputStream body(256);
    const char* next = Interpret(this, text, &body, caller);
    StreamWrite(output, FormatValue(pattern.c_str(), body.GetText()));
    return next;
  }

 private:
  std::string Pattern() const {
    if (const char* format = Param("FORMAT")) return std::string("%") + format;
    const char* raw = Params()->GetText();
    return *raw ? std::string("%") + raw : std::string();
  }
};

const TagEntry kFormatTags[] = {
    {"FORMAT", MakeTag<CFormatContext>},
};
const TagFamily kFormatFamily(kFormatTags);

}  // namespace

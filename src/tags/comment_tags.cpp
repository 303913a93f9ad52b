// The comment tag "!": its body is neither interpreted nor written.

#include "engine/context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/tag_registry.h"
#include "tags/shared/skip_content.h"

namespace {

class CCommentContext : public CContext {
 public:
  using CContext::CContext;

  // A comment without its closing tag swallows the rest of the page.
  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    const char* next = SkipContent(this, text, caller);
    if (!next && parent) ReportError(parent, output, kErrMissingClosure, "!");
    return next;
  }
};

const TagEntry kCommentTags[] = {
    {"!", MakeTag<CCommentContext>},
};
const TagFamily kCommentFamily(kCommentTags);

}  // namespace

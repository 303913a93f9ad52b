// The comment tag "!": its body is neither interpreted nor written.

#include "engine/context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/tag_grammar.h"
#include "engine/tag_registry.h"

namespace {

class CCommentContext : public CContext {
 public:
  using CContext::CContext;

  // A comment without its closing tag swallows the rest of the page.
  const char* Run(const char* text, OutputStream* output, CContext*) override {
    const char* next = SkipBody(this, text);
    if (!next && parent) ReportError(parent, output, kErrMissingClosure, "!");
    return next;
  }
};

const TagEntry kCommentTags[] = {
    {"!", MakeTag<CCommentContext>},
};
const TagFamily kCommentFamily(kCommentTags);

}  // namespace

#include "base/text_util.h"
#include "engine/context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/tag_registry.h"
#include "tags/shared/branch_context.h"
#include "tags/shared/skip_content.h"

// SWITCH with its CASE and DEFAULT branches. CASE compares its "VALUE" with
// the switch's as text (ignoring ASCII case unless the switch asks for
// case=T); every matching CASE runs. DEFAULT runs unless a CASE interpreted
// before it matched. CASE and DEFAULT bind to the nearest enclosing SWITCH
// when created.
class CSwitchContext : public CContext {
 public:
  static constexpr const char* kTag = "SWITCH";
  CSwitchContext(CContext* parent, const char* name) : CContext(parent, name) {}
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;

  bool matched = false;        // a CASE has matched so far
  bool caseSensitive = false;  // CASE values compare byte for byte
};

class CCaseContext : public CBranchContext<CSwitchContext> {
 public:
  using CBranchContext::CBranchContext;
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;
};

class CDefaultContext : public CBranchContext<CSwitchContext> {
 public:
  using CBranchContext::CBranchContext;
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;
};

const char* CSwitchContext::Run(const char* text, OutputStream* output, CContext* caller) {
  if (IsSwitchOn(Param("CASE"))) caseSensitive = true;
  return CContext::Run(text, output, caller);
}

const char* CCaseContext::Run(const char* text, OutputStream* output, CContext* caller) {
  if (!MayRun(output, kErrSwitchNotFound)) return SkipContent(this, text, caller);
  const char* mine = Param("VALUE");
  const char* wanted = owner_->Param("VALUE");
  if (!mine || !wanted) {
    ReportError(this, output, mine ? kErrSwitchValueNotFound : kErrCaseValueNotFound, name);
    return SkipContent(this, text, caller);
  }
  if (TextCompare(mine, wanted, owner_->caseSensitive) != 0) return SkipContent(this, text, caller);
  owner_->matched = true;
  return CContext::Run(text, output, caller);
}

const char* CDefaultContext::Run(const char* text, OutputStream* output, CContext* caller) {
  if (!MayRun(output, kErrSwitchNotFound) || owner_->matched) return SkipContent(this, text, caller);
  return CContext::Run(text, output, caller);
}

static const TagEntry kSwitchTags[] = {
    {"SWITCH", MakeTag<CSwitchContext>},
    {"CASE", MakeTag<CCaseContext>},
    {"DEFAULT", MakeTag<CDefaultContext>},
};
static const TagFamily kSwitchFamily(kSwitchTags);

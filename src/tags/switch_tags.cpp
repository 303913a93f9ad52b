#include "tags/switch_tags.h"

#include "base/text_util.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/tag_registry.h"

const char* CSwitchContext::Run(const char* text, OutputStream* output, CContext* caller) {
  if (IsSwitchOn(Param("CASE"))) caseSensitive = true;
  return CContext::Run(text, output, caller);
}

const char* CCaseContext::Run(const char* text, OutputStream* output, CContext* caller) {
  if (!MayRun(output, kErrSwitchNotFound)) return Skip(text, caller);
  const char* mine = Param("VALUE");
  const char* wanted = owner_->Param("VALUE");
  if (!mine || !wanted) {
    ReportError(this, output, mine ? kErrSwitchValueNotFound : kErrCaseValueNotFound, name);
    return Skip(text, caller);
  }
  if (TextCompare(mine, wanted, owner_->caseSensitive) != 0) return Skip(text, caller);
  owner_->matched = true;
  return CContext::Run(text, output, caller);
}

const char* CDefaultContext::Run(const char* text, OutputStream* output, CContext* caller) {
  if (!MayRun(output, kErrSwitchNotFound) || owner_->matched) return Skip(text, caller);
  return CContext::Run(text, output, caller);
}

static const TagEntry kSwitchTags[] = {
    {"SWITCH", MakeTag<CSwitchContext>},
    {"CASE", MakeTag<CCaseContext>},
    {"DEFAULT", MakeTag<CDefaultContext>},
};
static const TagFamily kSwitchFamily(kSwitchTags);

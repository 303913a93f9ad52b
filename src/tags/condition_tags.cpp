#include "tags/condition_tags.h"

#include <cmath>
#include <string>

#include "base/cgi_parameters.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/tag_grammar.h"
#include "engine/tag_registry.h"
#include "expr/condition.h"
#include "tags/math_store.h"

namespace {

// The expression or test text: the "expr" parameter, else the whole text.
const char* ExpressionText(const CContext* context) {
  const char* expr = context->Param("expr");
  return expr ? expr : context->Params()->GetText();
}

}  // namespace

const char* SkipOwnBody(CContext* context, const char* text, OutputStream* output) {
  const char* after = SkipBody(context, text);
  if (!after) ReportError(context, output, kErrMissingClosure, context->name);
  return after;
}

const char* CIfContext::Run(const char* text, OutputStream* output, CContext* caller) {
  condition = 0;
  if (!output) return CContext::Run(text, nullptr, caller);
  if (MathParser* math = MathParserOf(FindContextNamed(parent, "APPLICATION"))) {
    // Evaluation folds the text in place; the parameters stay as they were.
    std::string expr = ExpressionText(this);
    MathValue result;
    math->Evaluate(expr.data(), result);
    // The integer part decides; errors leave what the statement had reached.
    condition = std::trunc(result.value) != 0 && !std::isnan(result.value);
  }
  return CContext::Run(text, output, caller);
}

const char* CThenContext::Run(const char* text, OutputStream* output, CContext* caller) {
  if (!MayRun(output, kErrIfNotFound)) return Skip(text, caller);
  if (owner_->condition == 0) return SkipOwnBody(this, text, output);
  return CContext::Run(text, output, caller);
}

const char* CElseContext::Run(const char* text, OutputStream* output, CContext* caller) {
  if (!MayRun(output, kErrIfNotFound)) return Skip(text, caller);
  if (owner_->condition != 0) return SkipOwnBody(this, text, output);
  return CContext::Run(text, output, caller);
}

const char* CHideContext::TestText() const { return ExpressionText(this); }

const char* CHideContext::RunOrSkip(bool produce, const char* text, OutputStream* output,
                                    CContext* caller) {
  if (!output) return CContext::Run(text, nullptr, caller);
  if (!produce) return SkipOwnBody(this, text, output);
  return CContext::Run(text, output, caller);
}

const char* CHideContext::Run(const char* text, OutputStream* output, CContext* caller) {
  return RunOrSkip(!ConditionHolds(TestText()), text, output, caller);
}

const char* CShowContext::Run(const char* text, OutputStream* output, CContext* caller) {
  return RunOrSkip(ConditionHolds(TestText()), text, output, caller);
}

static const TagEntry kConditionTags[] = {
    {"IF", MakeTag<CIfContext>},       {"THEN", MakeTag<CThenContext>},
    {"ELSE", MakeTag<CElseContext>},   {"SHOWIF", MakeTag<CShowContext>},
    {"HIDEIF", MakeTag<CHideContext>},
};
static const TagFamily kConditionFamily(kConditionTags);

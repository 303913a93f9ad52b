#include <cmath>
#include <string>

#include "base/cgi_parameters.h"
#include "engine/context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/tag_grammar.h"
#include "engine/tag_registry.h"
#include "expr/condition.h"
#include "tags/shared/branch_context.h"
#include "tags/shared/math_store.h"
#include "tags/shared/skip_content.h"

// The branching tags: IF with its THEN and ELSE branches, and the one-line
// tests SHOWIF and HIDEIF. IF evaluates an arithmetic expression with the
// application's math variables; SHOWIF and HIDEIF use the split comparison of
// condition.h. THEN and ELSE bind, when created, to the nearest enclosing IF
// and read its condition when they run.
class CIfContext : public CContext {
 public:
  static constexpr const char* kTag = "IF";
  CIfContext(CContext* parent, const char* name) : CContext(parent, name) {}
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;

  int condition = 0;  // non-zero: THEN branches run, ELSE branches are skipped
};

class CThenContext : public CBranchContext<CIfContext> {
 public:
  using CBranchContext::CBranchContext;
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;
};

class CElseContext : public CBranchContext<CIfContext> {
 public:
  using CBranchContext::CBranchContext;
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;
};

// HIDEIF: the content is skipped when the test holds.
class CHideContext : public CContext {
 public:
  CHideContext(CContext* parent, const char* name) : CContext(parent, name) {}
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;

 protected:
  // Runs the content when `produce` is set, else skips it by itself.
  const char* RunOrSkip(bool produce, const char* text, OutputStream* output, CContext* caller);
  // The test text: the "expr" parameter, else the whole parameter text.
  const char* TestText() const;
};

// SHOWIF: the content runs when the test holds.
class CShowContext : public CHideContext {
 public:
  CShowContext(CContext* parent, const char* name) : CHideContext(parent, name) {}
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;
};

// Skips the body of `context` by itself; reports "MissingClosure" naming the
// tag when its closing tag is missing (the rest of the page is then dropped).
const char* SkipOwnBody(CContext* context, const char* text, OutputStream* output);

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
  if (!output) return SkipContent(this, text, caller);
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
  if (!MayRun(output, kErrIfNotFound)) return SkipContent(this, text, caller);
  if (owner_->condition == 0) return SkipOwnBody(this, text, output);
  return CContext::Run(text, output, caller);
}

const char* CElseContext::Run(const char* text, OutputStream* output, CContext* caller) {
  if (!MayRun(output, kErrIfNotFound)) return SkipContent(this, text, caller);
  if (owner_->condition != 0) return SkipOwnBody(this, text, output);
  return CContext::Run(text, output, caller);
}

const char* CHideContext::TestText() const { return ExpressionText(this); }

const char* CHideContext::RunOrSkip(bool produce, const char* text, OutputStream* output,
                                    CContext* caller) {
  if (!output) return SkipContent(this, text, caller);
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

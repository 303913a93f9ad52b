/*
 * The MATH tag first runs its content into a separate 256-byte stream to build the expression
 * text. It then picks a variable table from three possible scopes and evaluates the expression. On
 * success it formats the result into a 30-byte buffer and writes that to the page. The content is
 * always consumed, whether or not anything is written, so the returned position is the one after
 * the content in every case.
 */
#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "base/settings.h"
#include "base/text_util.h"
#include "engine/context.h"
#include "engine/tag_registry.h"
#include "expr/math_value.h"
#include "tags/shared/math_store.h"
#include "tags/shared/skip_content.h"

// CMathContext, the MATH tag: interprets its content into an expression,
// evaluates it with the math variables of the chosen scope and writes the
// result as a number, a date or a time. An expression that fails writes
// nothing.
class MathParser;

class CMathContext : public CContext {
 public:
  CMathContext(CContext* parent, const char* name) : CContext(parent, name) {}
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;

 private:
  MathParser* ChooseTable();
  MathKind OutputKind() const;
};

namespace {
constexpr std::size_t kExpressionCapacity = 256;
constexpr std::size_t kResultSize = 30;

// The built-in default date format is used unless the MathUseDateFormat preference is nonzero and
// a non-empty DateFormat preference is set.
const char* MathDateFormat() {
  const char* standard = PrefTextDefault(PrefText::DateFormat);
  if (PrefNumberValue(PrefNumber::MathUseDateFormat) == 0) return standard;
  const char* format = PrefTextValue(PrefText::DateFormat);
  return format && *format ? format : standard;
}
}  // namespace

// The table is chosen by fallback: the context instance named by the scope parameter if it has a
// math table, else the nearest SCOPE context, else APPLICATION. The result is null only when none
// of them has one.
MathParser* CMathContext::ChooseTable() {
  const char* scope = Param("scope");
  MathParser* table = nullptr;
  if (scope && *scope) table = MathParserOf(FindContextInstance(this, scope));
  if (!table) table = MathParserOf(FindContextNamed(this, "SCOPE"));
  if (!table) table = MathParserOf(FindContextNamed(this, "APPLICATION"));
  return table;
}

// Without a FORMAT parameter, the tag's whole parameter text is tested, so a tag whose parameters
// begin with DATE or TIME picks that kind. Anything else formats as a number.
MathKind CMathContext::OutputKind() const {
  const char* format = Param("FORMAT");
  if (!format) format = Params()->GetText();
  if (TextBeginsWith(format, "DATE")) return kMathDate;
  if (TextBeginsWith(format, "TIME")) return kMathTime;
  return kMathNumber;
}

const char* CMathContext::Run(const char* text, OutputStream* output, CContext* caller) {
  if (!output) return SkipContent(this, text, caller);
  OutputStream expression(kExpressionCapacity);
  const char* after = CContext::Run(text, &expression, caller);
  MathParser* table = ChooseTable();
  MathValue result;
  // A missing table or a failed evaluation returns silently, after the content has already been
  // consumed.
  if (!table || table->Evaluate(expression.GetText(), result) != kMathOk) return after;
  const char* show = Param("show");
  // With show=F the expression is still evaluated, but nothing is written.
  if (show && TextCompare(show, "F") == 0) return after;
  char buffer[kResultSize];
  FormatMathValue(result, buffer, sizeof buffer, OutputKind(), MathDateFormat());
  output->WriteText(buffer);
  return after;
}

static const TagEntry kMathTags[] = {{"MATH", MakeTag<CMathContext>}};
static const TagFamily kMathFamily(kMathTags);

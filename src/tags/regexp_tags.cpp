// GREP: replaces every match of the regular expression SEARCH in its
// interpreted content by REPLACE ("\0" to "\9" stand for the match and its
// groups). A pattern that does not compile is reported with its failure text
// and the content written unchanged; a search that runs out of work is
// reported and the rest of the content written unchanged.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/output_stream.h"
#include "base/text_util.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/tag_registry.h"
#include "expr/regexp.h"
#include "expr/regexp_replace.h"
#include "tags/shared/text_frame.h"

namespace {

// Work one GREP may spend: a fixed allowance plus some per byte of content,
// enough for any sensible pattern and far below what a hostile one wants.
constexpr uint64_t kWorkBase = 10'000'000;
constexpr uint64_t kWorkPerByte = 100;

class CRegExpContext : public CTextFrameContext {
  using CTextFrameContext::CTextFrameContext;

  void Transform(char* subject, std::size_t length, OutputStream& output) override {
    const char* replace = Param("REPLACE");
    try {
      RegExp expression(Param("SEARCH"));
      expression.SetWorkLimit(kWorkBase + kWorkPerByte * length);
      std::string result;
      try {
        ReplaceMatches(expression, subject, length, replace ? replace : "",
                       IsSwitchOn(Param("IGNORECASE")), result);
      } catch (const RegExpFailure& failure) {
        ReportError(this, &output, kErrRegExpLimit, name, failure.what());
      }
      output.Write(result);
    } catch (const RegExpFailure& failure) {
      ReportError(this, &output, kErrRegExpError, name, failure.what());
      output.Write(subject, length);
    }
  }
};

const TagEntry kRegExpTags[] = {{"GREP", MakeTag<CRegExpContext>}};
const TagFamily kRegExpFamily(kRegExpTags);

}  // namespace

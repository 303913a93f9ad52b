#include <cstdint>
#include <cstring>

#include "base/output_stream.h"
#include "base/text_util.h"
#include "engine/context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/name_lookup.h"
#include "engine/tag_grammar.h"
#include "engine/tag_registry.h"
#include "tags/shared/skip_content.h"

// CLoopContext, the counted LOOP: runs its content for index = START, START +
// ADVANCE, ... while the index has not passed END. Inside, [index] writes the
// current index and [break] ends the loop after the current iteration; both
// belong to the innermost LOOP around them.
class CLoopContext : public CContext {
 public:
  CLoopContext(CContext* parent, const char* name);
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;
  const char* ResolveName(const char* text, OutputStream* output, CContext* caller) override;

 private:
  int64_t ReadBound(const char* param, int64_t fallback, OutputStream* output);
  bool Runs() const;
  bool Advance();

  int64_t start_ = 1;    // first index
  int64_t end_ = 0;      // last index the loop may reach
  int64_t advance_ = 1;  // step; 0 never loops
  int64_t index_ = 0;    // current index while running
  bool break_ = false;   // [break] met in this iteration
};

CLoopContext::CLoopContext(CContext* parent, const char* name) : CContext(parent, name) {
  keywords = "INDEX BREAK";
}

int64_t CLoopContext::ReadBound(const char* param, int64_t fallback, OutputStream* output) {
  const char* text = Param(param);
  if (!text) ReportError(this, output, kErrRequiredParam, name, param);
  int64_t value = fallback;
  ReadDecimal(text, &value);
  return value;
}

bool CLoopContext::Runs() const {
  return (advance_ > 0 && end_ >= start_) || (advance_ < 0 && start_ >= end_);
}

// Steps the index; false once it would pass the end (or leave the 64-bit range).
bool CLoopContext::Advance() {
  if (advance_ > 0 ? index_ > end_ - advance_ : index_ < end_ - advance_) return false;
  index_ += advance_;
  return true;
}

const char* CLoopContext::Run(const char* text, OutputStream* output, CContext* caller) {
  break_ = false;
  start_ = ReadBound("START", 1, output);
  end_ = ReadBound("END", 0, output);
  advance_ = 1;
  ReadDecimal(Param("ADVANCE"), &advance_);
  if (!output || !Runs()) return SkipContent(this, text, caller);
  index_ = start_;
  const char* after = nullptr;
  do {
    // The loop is the caller of its content, so [index] and [break] reach it.
    after = CContext::Run(text, output, this);
  } while (after && !break_ && Advance());
  return after;
}

const char* CLoopContext::ResolveName(const char* text, OutputStream* output, CContext* caller) {
  // Asked for every name inside the loop: compare the word the interpreter read.
  NameAt word(text);
  bool index = word->Is("INDEX");
  if (!index && !word->Is("BREAK")) return nullptr;
  if (output) {
    if (index) {
      StreamWriteInt(output, index_);
    } else {
      break_ = true;
    }
  }
  return ReadValueParams(caller, text + std::strlen("INDEX"), nullptr);
}

static const TagEntry kLoopTags[] = {{"LOOP", MakeTag<CLoopContext>}};
static const TagFamily kLoopFamily(kLoopTags);

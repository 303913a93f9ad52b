// The iterating text tags: LISTWORDS runs its content once per word of a
// text and LISTCHARS once per character; inside, [index], [word],
// [delimiter], [char] and [position] belong to the innermost such tag.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/output_stream.h"
#include "base/text_util.h"
#include "engine/context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/tag_grammar.h"
#include "engine/tag_registry.h"
#include "tags/shared/iterating_context.h"
#include "tags/shared/text_transforms.h"

namespace {

class CListWordsContext : public CIteratingContext {
 public:
  CListWordsContext(CContext* parent, const char* name)
      : CIteratingContext(parent, name, "INDEX WORD DELIMITER") {}

  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    const char* words = Param("WORDS");
    if (!words) ReportError(this, output, kErrRequiredParam, name, "WORDS");
    if (!output || !words) return CContext::Run(text, nullptr, caller);
    const char* delimiters = Param("DELIMITERS");
    text_ = words;
    std::vector<WordSpan> spans = SplitWords(
        text_, delimiters ? std::string_view(delimiters) : " ,.", Param("TABS") != nullptr);
    if (spans.empty()) return CContext::Run(text, nullptr, caller);
    const char* after = nullptr;
    for (std::size_t i = 0; i < spans.size(); ++i) {
      index_ = static_cast<long>(i) + 1;
      word_ = spans[i];
      after = RunOnce(text, output);
      if (!after) break;
    }
    return after;
  }

 private:
  void Write(const char* keyword, OutputStream& output) override {
    if (std::strcmp(keyword, "INDEX") == 0) {
      StreamWriteInt(&output, index_);
    } else if (std::strcmp(keyword, "WORD") == 0) {
      output.Write(text_.data() + word_.offset, word_.length);
    } else if (word_.offset > 0) {
      output.Put(text_[word_.offset - 1]);
    }
  }

  std::string_view text_;  // the unsplit word list (a parameter of this tag)
  WordSpan word_{};        // the current word
  long index_ = 0;         // its number from 1
};

class CListCharsContext : public CIteratingContext {
 public:
  CListCharsContext(CContext* parent, const char* name)
      : CIteratingContext(parent, name, "INDEX CHAR POSITION") {}

  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    const char* chars = Param("CHARS");
    if (!chars) ReportError(this, output, kErrRequiredParam, name, "CHARS");
    if (!output || !chars || !*chars) return CContext::Run(text, nullptr, caller);
    text_ = chars;
    starts_ = CharacterStarts(text_);
    long count = static_cast<long>(starts_.size());
    long start = 1, end = count;
    ReadDecimal(Param("START"), &start);
    ReadDecimal(Param("END"), &end);
    end = std::min(end, count);
    start = std::clamp(start, 1L, count);
    const char* from = Param("FROM");
    bool backwards = from && TextCompare(from, "END") == 0;
    // END below START never stops the walk: it runs to the end of the text.
    long steps = end >= start ? end - start + 1 : count;
    const char* after = nullptr;
    index_ = 0;
    for (position_ = start; position_ <= count && index_ < steps; ++position_) {
      ++index_;
      character_ = backwards ? count - position_ : position_ - 1;
      after = RunOnce(text, output);
      if (!after) break;
    }
    return after;
  }

 private:
  void Write(const char* keyword, OutputStream& output) override {
    if (std::strcmp(keyword, "INDEX") == 0) {
      StreamWriteInt(&output, index_);
    } else if (std::strcmp(keyword, "POSITION") == 0) {
      StreamWriteInt(&output, position_);
    } else {
      std::size_t begin = starts_[static_cast<std::size_t>(character_)];
      std::size_t stop = static_cast<std::size_t>(character_) + 1 < starts_.size()
                             ? starts_[static_cast<std::size_t>(character_) + 1]
                             : text_.size();
      output.Write(text_.data() + begin, stop - begin);
    }
  }

  std::string_view text_;            // the characters (a parameter of this tag)
  std::vector<std::size_t> starts_;  // where each character begins
  long index_ = 0;                   // iteration number from 1
  long position_ = 0;                // distance from the walk's origin, from 1
  long character_ = 0;               // the current character's number from 0
};

const TagEntry kListTags[] = {
    {"LISTWORDS", MakeTag<CListWordsContext>},
    {"LISTCHARS", MakeTag<CListCharsContext>},
};
const TagFamily kListFamily(kListTags);

}  // namespace

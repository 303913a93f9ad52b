// The iterating text tags: LISTWORDS runs its content once per word of a
// text and LISTCHARS once per character; inside, [index], [word],
// [delimiter], [char] and [position] belong to the innermost such tag.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/output_stream.h"
#include "base/text_util.h"
#include "engine/context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/tag_registry.h"
#include "tags/shared/iterating_context.h"
#include "tags/shared/text_transforms.h"

namespace {

class CListWordsContext : public CIteratingContext {
 public:
  CListWordsContext(CContext* parent, const char* name)
      : CIteratingContext(parent, name, kKeywords) {}

  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    const char* words = Param("WORDS");
    if (!words) ReportError(this, output, kErrRequiredParam, name, "WORDS");
    if (!output || !words) return SkipContent(this, text, caller);
    const char* delimiters = Param("DELIMITERS");
    text_ = words;
    spans_ = SplitWords(text_, delimiters ? std::string_view(delimiters) : " ,.",
                        Param("TABS") != nullptr);
    return RunItems(text, *output, caller);
  }

 private:
  enum Keyword : std::size_t { kIndex, kWord, kDelimiter };
  static constexpr KeywordTable kKeywords{"INDEX", "WORD", "DELIMITER"};

  std::size_t Count() override { return spans_.size(); }
  void Select(std::size_t item, OutputStream&) override { word_ = spans_[item]; }
  void Write(std::size_t keyword, OutputStream& output) override {
    if (keyword == kWord) {
      output.Write(text_.data() + word_.offset, word_.length);
    } else if (word_.offset > 0) {
      output.Put(text_[word_.offset - 1]);
    }
  }

  std::string_view text_;        // the unsplit word list (a parameter of this tag)
  std::vector<WordSpan> spans_;  // its words
  WordSpan word_{};              // the current word
};

class CListCharsContext : public CIteratingContext {
 public:
  CListCharsContext(CContext* parent, const char* name)
      : CIteratingContext(parent, name, kKeywords) {}

  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    const char* chars = Param("CHARS");
    if (!chars) ReportError(this, output, kErrRequiredParam, name, "CHARS");
    if (!output || !chars || !*chars) return SkipContent(this, text, caller);
    text_ = chars;
    starts_ = CharacterStarts(text_);
    count_ = static_cast<long>(starts_.size());
    long end = count_;
    start_ = 1;
    ReadDecimal(Param("START"), &start_);
    ReadDecimal(Param("END"), &end);
    end = std::min(end, count_);
    start_ = std::clamp(start_, 1L, count_);
    const char* from = Param("FROM");
    backwards_ = from && TextCompare(from, "END") == 0;
    // END below START never stops the walk: it runs to the end of the text.
    steps_ = std::min(end >= start_ ? end - start_ + 1 : count_, count_ - start_ + 1);
    return RunItems(text, *output, caller);
  }

 private:
  enum Keyword : std::size_t { kIndex, kChar, kPosition };
  static constexpr KeywordTable kKeywords{"INDEX", "CHAR", "POSITION"};

  std::size_t Count() override { return static_cast<std::size_t>(steps_); }
  void Select(std::size_t item, OutputStream&) override {
    position_ = start_ + static_cast<long>(item);
    character_ = backwards_ ? count_ - position_ : position_ - 1;
  }
  void Write(std::size_t keyword, OutputStream& output) override {
    if (keyword == kPosition) {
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
  long count_ = 0;                   // the number of characters
  long start_ = 1;                   // the first position walked, from 1
  long steps_ = 0;                   // the number of characters walked
  bool backwards_ = false;           // the walk starts at the end
  long position_ = 0;                // distance from the walk's origin, from 1
  long character_ = 0;               // the current character's number from 0
};

const TagEntry kListTags[] = {
    {"LISTWORDS", MakeTag<CListWordsContext>},
    {"LISTCHARS", MakeTag<CListCharsContext>},
};
const TagFamily kListFamily(kListTags);

}  // namespace

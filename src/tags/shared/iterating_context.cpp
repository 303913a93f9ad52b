/*
 * Runs a list tag's content once per kept item. Run skips the body unless there is an output and
 * Open accepts. RunItems then asks Count once, filters each item through Keeps, bounds the runs by
 * "max", and for each shown item sets the index, calls Select and runs the content with this tag
 * as caller. ResolveName answers INDEX and NUMFOUND from the counters RunItems keeps and hands
 * every other word of the keyword table to Answer, which by default calls Write. After each answer
 * PassParams moves past the name's parameters.
 */
#include "tags/shared/iterating_context.h"

#include <cstdint>
#include <cstring>

#include "base/output_stream.h"
#include "base/text_util.h"
#include "engine/page_stores.h"
#include "engine/tag_grammar.h"

CIteratingContext::CIteratingContext(CContext* parent, const char* name, const KeywordTable& table,
                                     const ListRules& rules)
    : CContext(parent, name), keywordTable_(table), rules_(rules) {
  keywords = table.Text();
}

const char* CIteratingContext::Run(const char* text, OutputStream* output, CContext* caller) {
  // The short-circuit means Open is never asked without an output.
  if (!output || !Open(*output)) return SkipContent(this, text, caller);
  return RunItems(text, *output, caller);
}

bool CIteratingContext::Open(OutputStream&) { return true; }

std::string CIteratingContext::ItemName(std::size_t) { return {}; }

const char* CIteratingContext::WantedName() const { return Param("name"); }

bool CIteratingContext::OtherFilter(std::size_t) { return true; }

bool CIteratingContext::NameFilterApplies(const char* wanted) const {
  // With emptyNameKeepsAll, "name=" applies no name filter; without it, the empty name is compared
  // like any other name.
  return wanted && (*wanted || !rules_.emptyNameKeepsAll);
}

bool CIteratingContext::Keeps(std::size_t item, const char* wanted, bool contains) {
  // With no name filter the tag's OtherFilter decides; when a name filter applies, OtherFilter is
  // not asked.
  if (!NameFilterApplies(wanted)) return OtherFilter(item);
  std::string itemName = ItemName(item);
  if (contains) return TextFind(itemName.c_str(), wanted) != nullptr;
  if (rules_.caseSensitiveNames) return std::strcmp(itemName.c_str(), wanted) == 0;
  return TextCompare(itemName.c_str(), wanted) == 0;
}

const char* CIteratingContext::RunItems(const char* text, OutputStream& output, CContext* caller) {
  const std::size_t count = Count();
  const char* wanted = rules_.nameFilter ? WantedName() : nullptr;
  const char* exact = Param("exact");
  const bool contains = rules_.exactOffOnlyAsF ? exact && (std::strcmp(exact, "F") == 0 ||
                                                           std::strcmp(exact, "f") == 0)
                                               : IsSwitchOff(exact);
  std::vector<std::size_t> shown;
  for (std::size_t item = 0; item < count; ++item) {
    if (Keeps(item, wanted, contains)) shown.push_back(item);
  }
  kept_ = shown.size();
  found_ = rules_.numFoundCountsAll ? count : kept_;
  std::size_t runs = kept_;
  if (rules_.readsMax) {
    long max = LeadingInt(Param("max"));
    // With max 3 and 5 items kept, the content runs 3 times while NumKept stays 5; a max of 0 or
    // below leaves every kept item.
    if (max >= 1 && runs > static_cast<std::size_t>(max)) runs = static_cast<std::size_t>(max);
  }
  if (runs == 0) return SkipContent(this, text, caller);
  const char* after = nullptr;
  for (std::size_t n = 0; n < runs; ++n) {
    index_ = n + 1;
    Select(shown[n], output);
    after = CContext::Run(text, &output, this);
    if (!after && rules_.stopsAtTextEnd) break;
  }
  // Reset so that names met after the loop are answered with nothing written.
  index_ = 0;
  return after;
}

const char* CIteratingContext::ResolveName(const char* text, OutputStream* output,
                                           CContext* caller) {
  const std::size_t keyword = keywordTable_.FindAt(text);
  if (keyword == KeywordTable::kNone) return nullptr;
  const char* after = text + keywordTable_[keyword].size();
  // A found word that is neither INDEX nor NUMFOUND goes to Answer, which a list tag may override.
  if (keyword != keywordTable_.IndexAt() && keyword != keywordTable_.NumFoundAt()) {
    return Answer(keyword, after, output, caller);
  }
  // Without a current item the name is still passed over, so interpretation continues after it.
  if (output && HasItem()) {
    StreamWriteInt(output,
                   static_cast<std::int64_t>(keyword == keywordTable_.IndexAt() ? index_ : found_));
  }
  return PassParams(after, caller);
}

const char* CIteratingContext::Answer(std::size_t keyword, const char* after, OutputStream* output,
                                      CContext* caller) {
  if (output && HasItem()) Write(keyword, *output);
  return PassParams(after, caller);
}

const char* CIteratingContext::PassParams(const char* after, CContext* caller) const {
  return rules_.keywordsTakeParams ? ReadValueParams(caller, after, nullptr)
                                   : AfterValueName(after, 0);
}

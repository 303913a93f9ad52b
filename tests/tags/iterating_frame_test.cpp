// The frame of the list tags (CIteratingContext), through the interpreter: a
// tiny list tag over a fixed vector, registered as FRUITS with the common
// rules and as FRUITSALT with every rule that differs among the list tags.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../support/test_page.h"
#include "base/output_stream.h"
#include "engine/context.h"
#include "engine/interpreter.h"
#include "engine/tag_registry.h"
#include "tags/shared/iterating_context.h"

namespace {

// The mixed capitals and the "an" inside two names let the cases tell apart case-insensitive
// equality (only Banana equals BANANA), contains matching (Banana and banana split both hold "an")
// and the case-sensitive rules of FRUITSALT.
const std::vector<std::string> kFruits = {"apple", "Banana", "cherry", "banana split"};

// Reset to 0 by the test that reads it, so a count left over from earlier runs does not matter
// there.
int gOpened = 0;  // Open calls; the tests run on one thread

// Each ListRules constant gives a distinct class, so one body of code serves both registered tags
// and the rules reach the base through its constructor.
template <const ListRules& Rules>
class CFruitsContext : public CIteratingContext {
 public:
  // The keyword table passed here is what the base exposes as its `keywords` text, read back later
  // as "INDEX FRUIT NUMFOUND".
  CFruitsContext(CContext* parent, const char* name)
      : CIteratingContext(parent, name, kKeywords, Rules) {}

 private:
  static constexpr KeywordTable kKeywords{"INDEX", "FRUIT", "NUMFOUND"};

  // Counting here lets WithoutOutputSkipsToTheClosingTagUnopened show that a run with no output
  // never calls Open.
  bool Open(OutputStream&) override {
    ++gOpened;
    return true;
  }
  // Count is the number of items before any filter: under numFoundCountsAll NUMFOUND shows this 4
  // even when name=cherry keeps one item, while the common rules show the kept count (name=BANANA
  // gives 1/1).
  std::size_t Count() override { return kFruits.size(); }
  // The name filter compares its name parameter against this text; item is always an index below
  // Count().
  std::string ItemName(std::size_t item) override { return kFruits[item]; }
  // The pointer stays valid because kFruits never changes; Write relies on Select having run for
  // the current item, since fruit_ starts as nullptr.
  void Select(std::size_t item, OutputStream&) override { fruit_ = &kFruits[item]; }
  // The index is ignored; the item chosen by the last Select is written.
  void Write(std::size_t, OutputStream& output) override { StreamWrite(&output, *fruit_); }

  const std::string* fruit_ = nullptr;
};

// Fields not set keep ListRules' defaults, which the unprefixed cases show: names ignore case, an
// empty name keeps only unnamed items, exact=false turns exact matching off, NUMFOUND counts kept
// items, max is read, and the loop ends with the text.
constexpr ListRules kCommonRules{.nameFilter = true, .readsMax = true};
// Every field that differs from kCommonRules is set here, and each "alt:" case checks one of them.
constexpr ListRules kOtherRules{.nameFilter = true,
                                .emptyNameKeepsAll = true,
                                .exactOffOnlyAsF = true,
                                .caseSensitiveNames = true,
                                .numFoundCountsAll = true,
                                .keywordsTakeParams = false,
                                .stopsAtTextEnd = false};

// Maps the two tag names to factories of the two instantiations.
const TagEntry kFruitTags[] = {
    {"FRUITS", MakeTag<CFruitsContext<kCommonRules>>},
    {"FRUITSALT", MakeTag<CFruitsContext<kOtherRules>>},
};
// The tests reach both tags only by name through the interpreter, so this family built from
// kFruitTags must exist at namespace scope before they run.
const TagFamily kFruitFamily(kFruitTags);

// Two traced rows: max=0 and max=-2 both mean no limit, so each loop writes 1234; with FRUITSALT,
// keywordsTakeParams off, [fruit x] ends one character after the name, so "x]" is left as text and
// "cherryx]" is written.
TEST(IteratingFrame, LoopsFiltersAndAnswersAsItsRulesSay) {
  const struct {
    const char* what;
    const char* tmpl;
    const char* page;
  } cases[] = {
      {"INDEX from 1, NUMFOUND, the item", "[fruits][index]/[numfound] [fruit];[/fruits]",
       "1/4 apple;2/4 Banana;3/4 cherry;4/4 banana split;"},
      {"names ignore case", "[FRUITS max=1][Fruit][INDEX][/Fruits]", "apple1"},
      {"max bounds the runs, not NUMFOUND", "[fruits max=2][fruit] [numfound],[/fruits]",
       "apple 4,Banana 4,"},
      {"max below 1 is none", "[fruits max=0][index][/fruits][fruits max=-2][index][/fruits]",
       "12341234"},
      {"name equals ignoring case", "[fruits name=BANANA][index]/[numfound] [fruit][/fruits]",
       "1/1 Banana"},
      {"exact off: contains", "[fruits name=AN&exact=F][index]/[numfound] [fruit];[/fruits]",
       "1/2 Banana;2/2 banana split;"},
      {"exact off by its first letter", "[fruits name=an&exact=false][fruit];[/fruits]",
       "Banana;banana split;"},
      {"max counts the items the filter kept", "[fruits name=an&exact=F&max=1][fruit][/fruits]",
       "Banana"},
      {"nothing kept skips the content", "<[fruits name=kiwi]never[/fruits]>", "<>"},
      {"an empty name keeps only unnamed items", "<[fruits name=][fruit][/fruits]>", "<>"},
      {"value parameters are passed over", "[fruits max=1][fruit x=[index]] [index ]|[/fruits]",
       "apple 1|"},
      {"unknown names are left alone", "[fruits max=1][colour][fruitx][fruit][/fruits]",
       "[colour][fruitx]apple"},
      {"outside the tag its names are unknown", "[fruit][fruits max=1][/fruits][index]",
       "[fruit][index]"},
      {"the innermost list answers",
       "[fruits max=2][fruits name=cherry][index][fruit][/fruits]-[index][fruit];[/fruits]",
       "1cherry-1apple;1cherry-2Banana;"},
      {"the text ends: the loop ends", "[fruits][fruit],", "apple,"},

      {"alt: an empty name keeps all", "[fruitsalt name=][index][/fruitsalt]", "1234"},
      {"alt: exact is off only as F", "<[fruitsalt name=an&exact=false]x[/fruitsalt]>", "<>"},
      {"alt: exact=f", "[fruitsalt name=an&exact=f][fruit];[/fruitsalt]", "Banana;banana split;"},
      {"alt: exact names compare case",
       "[fruitsalt name=Banana][fruit][/fruitsalt]|"
       "[fruitsalt name=banana]x[/fruitsalt]|",
       "Banana||"},
      {"alt: NUMFOUND counts before the filter",
       "[fruitsalt name=cherry][index]/[numfound][/fruitsalt]", "1/4"},
      {"alt: max is not read", "[fruitsalt max=1][index][/fruitsalt]", "1234"},
      {"alt: one character after a name", "[fruitsalt name=cherry][fruit x] [index y][/fruitsalt]",
       "cherryx] 1y]"},
      {"alt: the text ends: every item still runs", "[fruitsalt][fruit],",
       "apple,Banana,cherry,banana split,"},
  };
  // A fresh page for each row keeps variables and lists from one row out of the next.
  for (const auto& c : cases) {
    TestPage page;
    EXPECT_EQ(page.Run(c.tmpl), c.page) << c.what << ": " << c.tmpl;
  }
}

TEST(IteratingFrame, WithoutOutputSkipsToTheClosingTagUnopened) {
  TestPage page;
  // The text starts just after the "[" of the opening tag; the inner [fruits][/fruits] pair must
  // be matched so the skip ends only at the second closing tag.
  const char* text = "fruits]<[fruit]>[fruits][/fruits][/fruits]rest";
  gOpened = 0;
  // A null output means the tag writes nothing and only has to return the text after its closing
  // tag.
  const char* after = RunTag(page.Top(), text, nullptr, page.Top());
  EXPECT_STREQ(after, "rest");
  EXPECT_EQ(gOpened, 0);

  // The same tag run with output does call Open, once for this one run.
  page.Run("[fruits max=1][/fruits]");
  EXPECT_EQ(gOpened, 1);
}

TEST(IteratingFrame, KeywordTableListsItsWords) {
  TestPage page;
  // The tag was registered as FRUITS, so finding it as "fruits" shows tag names are matched
  // ignoring case.
  std::unique_ptr<CContext> fruits(CreateTagContext(page.Top(), "fruits"));
  ASSERT_NE(fruits, nullptr);
  EXPECT_STREQ(fruits->keywords, "INDEX FRUIT NUMFOUND");
  // static_assert proves Size, Find and IndexAt work at compile time; Find matches whole words
  // only, so "B", a prefix of "BB", gives kNone.
  constexpr KeywordTable kTable{"A", "BB", "C1"};
  static_assert(kTable.Size() == 3 && kTable.Find("BB") == 1 &&
                kTable.Find("B") == KeywordTable::kNone);
  static_assert(kTable.IndexAt() == KeywordTable::kNone);
  EXPECT_STREQ(kTable.Text(), "A BB C1");
}

}  // namespace

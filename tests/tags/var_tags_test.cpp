/*
 * Runs templates through a test page to check the TEXT tag's assignments, its attribute syntax and
 * where it stores values, the SCOPE tag's parameters and names, how variable lookup yields to
 * registered tag names, and LISTVARIABLES' order and filters. TextVarStore is also checked
 * directly: it keeps names in descending, case-insensitive order and grows without bound. A second
 * group plugs a store of another kind into the page's stores through resolver and lister families
 * and shows it answers only after text variables. A last group checks IsKnownName on a form
 * context and a child search context.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "../support/test_page.h"
#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "engine/html_form_context.h"
#include "engine/page_stores.h"
#include "engine/variables.h"

namespace {

// One template and the text the page must write for it.
struct Case {
  const char* text;
  const char* expected;
};

// Each row runs on a fresh page with the form q=1&math=m&f=form-f.
template <std::size_t N>
void CheckEach(const Case (&cases)[N]) {
  // A fresh page per row keeps variables set by one row out of the next.
  for (const Case& c : cases) {
    TestPage page("q=1&math=m&f=form-f");
    EXPECT_EQ(page.Run(c.text), c.expected) << "template: " << c.text;
  }
}

// Names are matched ignoring case, so X=6 replaces x; the value is everything after the first "=";
// the body is run before the assignment, so [n]2 reads the old n and stores "12"; an unclosed TEXT
// writes nothing.
TEST(TextTag, AssignmentsAndReads) {
  const Case cases[] = {
      {"[text]x=5[/text][x]", "5"},
      {"[text]x=5[/text][text]X=6[/text][x]", "6"},
      {"[text]x=5[/text][text]x[/text]", "5"},
      {"[text]u=a=b&c[/text][u]", "a=b&c"},
      {"[text]==k=v[/text][k]", "v"},
      {"[text]e=[/text]<[e]>", "<>"},
      {"[text multi=T]a=1&b=%41[/text][a][b]", "1A"},
      {"[text show=T]y=7[/text]", "7"},
      {"[text]y=7[/text][text show=F]y[/text]", ""},
      {"[text]nosuch[/text]", ""},
      {"[text]x=[q][/text][x]", "1"},
      {"[text]n=1[/text][text]n=[n]2[/text][n]", "12"},
      {"[text]open", ""},
  };
  CheckEach(cases);
}

// In attribute syntax each value is quoted and may hold an escaped quote; <VTX_b> stays as written
// because that row never sets b.
TEST(TextTag, AttributeSyntax) {
  const Case cases[] = {
      {"<VTX_text>a=\"x y\" b=\"2\"</VTX_text><VTX_a>|<VTX_b>", "x y|<VTX_b>"},
      {"<VTX_text multi=\"T\">a=\"1\" b=\"%41\"</VTX_text><VTX_a><VTX_b>", "1A"},
      {"<VTX_text show=\"T\">c=\"q\\\"uote\"</VTX_text>", "q\"uote"},
      {"<VTX_text>nosuch</VTX_text>|", "|"},
  };
  for (const Case& c : cases) {
    TestPage page;
    page.Top()->SetXMLSyntax(true);
    EXPECT_EQ(page.Run(c.text), c.expected) << "template: " << c.text;
  }
}

// A plain TEXT inside a scope stores in that scope and is gone after it, secure=F writes to the
// insecure store still readable outside, [:insecure:q] reads the form's q past the text variable,
// and scope=none stores nowhere.
TEST(TextTag, SecureAndInsecureStoresAndScopes) {
  const Case cases[] = {
      {"[scope][text]z=1[/text][z][/scope][z]", "1[z]"},
      {"[scope][text secure=F]z=1[/text][/scope][z]", "1"},
      {"[text]q=2[/text][q] [:insecure:q]", "2 1"},
      {"[scope][text scope=global]g=1[/text][/scope][g]", "1"},
      {"[scope name=s][scope][text scope=s]v=1[/text][/scope][v][/scope][v]", "1[v]"},
      {"[text scope=none]v=1[/text][v]", "[v]"},
      {"[text]g=outer[/text][scope][text]g=inner[/text][g] [::g] [:global:g][/scope]",
       "inner outer outer"},
      {"[scope name=s][text]v=1[/text][scope][:named-s:v][/scope][/scope]", "1"},
  };
  CheckEach(cases);
}

// A 63-character scope name can be reached with named-; a 64-character one cannot, so its
// reference is left in the page as written.
TEST(ScopeTag, InstanceNamesUpToTheirLimit) {
  const std::string n63(63, 'n');
  const std::string n64(64, 'n');
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"[scope name=" + n63 + "][text]v=1[/text][scope][:named-" + n63 + ":v][/scope][/scope]",
       "1"},
      {"[scope name=" + n64 + "][text]v=1[/text][:named-" + n64 + ":v][/scope]",
       "[:named-" + n64 + ":v]"},
  };
  for (const auto& c : cases) {
    TestPage page;
    EXPECT_EQ(page.Run(c.text.c_str()), c.expected);
  }
}

// Scope parameters read as values only inside the scope and hide the form's f there; params_string
// inside a scope shows only its own parameters; a parameter named text does not hide the TEXT tag;
// an unclosed scope still writes its content.
TEST(ScopeTag, ParametersAreValuesInsideTheScope) {
  const Case cases[] = {
      {"[scope a=1&b=x]<[a][b]>[/scope][a]", "<1x>[a]"},
      {"[scope f=inner][f][/scope][f]", "innerform-f"},
      {"[scope a=1][params_string][/scope]", "a=1"},
      {"[params_string]", "q=1&math=m&f=form-f"},
      {"[scope text=1][text]x=2[/text][x][/scope]", "2"},
      {"[scope]x[/scope", "x"},
  };
  CheckEach(cases);
}

// The form field text and variables named scope would otherwise answer [text] and [scope], so each
// line shows the tag runs instead.
TEST(VariableLookup, RegisteredTagsAreNeverHidden) {
  // A form field or variable named like a registered tag is skipped; the tag runs.
  TestPage page("text=form");
  EXPECT_EQ(page.Run("[text]a=1[/text][a]"), "1");
  EXPECT_EQ(page.Run("[text]scope=2[/text][scope]x[/scope]"), "x");
  EXPECT_EQ(page.Run("[text secure=F]scope=2[/text][scope]y[/scope]"), "y");
  EXPECT_EQ(page.Run("[scope][text]scope=2[/text][scope]z[/scope][/scope]"), "z");
}

// Names come in descending order ignoring case (B, ab, a), INDEX counts from 1, and a name held as
// both secure and insecure is listed once, as secure ("aTcF"). A name filter must equal the whole
// name unless exact=F, an unknown type lists nothing, and a named scope's variables are listed
// only from inside it.
TEST(ListVariablesTag, ListsInDescendingOrderWithIndexAndSecurity) {
  const Case cases[] = {
      {"[text]a=1[/text][text]b=2[/text][listvariables][index]:[name]=[value]/[secure] "
       "[/listvariables]",
       "1:b=2/T 2:a=1/T "},
      {"[text]ab=1[/text][text]a=2[/text][text]B=3[/text][listvariables][name][/listvariables]",
       "Baba"},
      {"[text]a=1[/text][text secure=F]a=2[/text][text secure=F]c=3[/text]"
       "[listvariables][name][secure][/listvariables]",
       "aTcF"},
      {"[text]apple=1[/text][text]pear=2[/text][listvariables name=PEAR][name][/listvariables]",
       "pear"},
      {"[text]apple=1[/text][text]pear=2[/text][listvariables name=p][name][/listvariables]|", "|"},
      {"[text]apple=1[/text][text]pineapple=2[/text]"
       "[listvariables name=apple&exact=F][name],[/listvariables]",
       "pineapple,apple,"},
      {"[text]a=1[/text][listvariables type=TEXT][name][/listvariables]", "a"},
      {"[text]a=1[/text][listvariables type=other][name][/listvariables]done", "done"},
      {"[listvariables][name][/listvariables]empty", "empty"},
      {"[scope name=s][text]in=1[/text][/scope][listvariables scope=s][name][/listvariables]x",
       "x"},
      {"[scope name=s][text]in=1[/text][listvariables scope=s][name][/listvariables][/scope]",
       "in"},
      {"[text]a=1[/text][text]b=2[/text][listvariables][listvariables name=a][index]"
       "[/listvariables][/listvariables]",
       "11"},
  };
  CheckEach(cases);
}

// Setting an existing name replaces the value but keeps the name as first stored, so six Sets
// leave 4 names; a null value reads back as "", and Remove reports false once the name is gone.
TEST(TextVarStore, KeepsDescendingCaseInsensitiveOrder) {
  TextVarStore store;
  for (const char* name : {"b", "A", "ab", "B", "a", "c"}) store.Set(name, name);
  ASSERT_EQ(store.Count(), 4);
  const char* order[] = {"c", "b", "ab", "A"};
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(store.At(i)->Name(), order[i]);
  EXPECT_STREQ(store.Get("AB"), "ab");
  EXPECT_STREQ(store.Get("b"), "B");  // the spelling of the name as first stored stays
  EXPECT_EQ(store.Get(nullptr), nullptr);
  store.Set("n", nullptr);
  EXPECT_STREQ(store.Get("N"), "");
  EXPECT_TRUE(store.Remove("AB"));
  EXPECT_FALSE(store.Remove("ab"));
  std::unique_ptr<TextVarStore> copy(store.Copy());
  ASSERT_EQ(copy->Count(), store.Count());
  for (int i = 0; i < store.Count(); ++i) {
    EXPECT_STREQ(copy->At(i)->Name(), store.At(i)->Name());
  }
}

// Checks order after 1000 inserts by plain string comparison, which for these names agrees with
// the case-insensitive order.
TEST(TextVarStore, GrowsPastManySlots) {
  TextVarStore store;
  for (int i = 0; i < 1000; ++i) store.Set(("v" + std::to_string(i)).c_str(), "x");
  EXPECT_EQ(store.Count(), 1000);
  for (int i = 1; i < store.Count(); ++i) {
    EXPECT_GT(std::string(store.At(i - 1)->Name()), std::string(store.At(i)->Name()));
  }
}

}  // namespace

namespace {

// A store kind of another family, plugged in through the registries.
struct TestNumberStore : public PageStore {
  // Keys are compared with case, as std::map does.
  std::map<std::string, std::string> numbers;  // name -> number text
};

// Returning nullptr when there is no store yet or the word is not in it lets lookup go on to other
// stores; on a hit the value is written and the text after the name comes back.
const char* ResolveTestNumber(CContext*, PageStores& stores, const char* word, const char* text,
                              OutputStream* output, CContext*) {
  TestNumberStore* store = stores.Find<TestNumberStore>();
  if (!store || !store->numbers.count(word)) return nullptr;
  StreamWrite(output, store->numbers[word]);
  return AfterValueName(text, std::strlen(word));
}

// Calls each in the map's ascending order, which is why the listing shows m before n.
void ListTestNumbers(PageStores& stores,
                     const std::function<void(const char*, const char*)>& each) {
  if (TestNumberStore* store = stores.Find<TestNumberStore>()) {
    for (const auto& [name, value] : store->numbers) each(name.c_str(), value.c_str());
  }
}

// Adds the resolver to the family the page's lookup goes through.
const StoreResolverEntry kTestResolvers[] = {{25, ResolveTestNumber}};
const StoreResolverFamily kTestResolverFamily(kTestResolvers);
// TESTNUM is the name LISTVARIABLES' type parameter selects this lister by.
const VariableListerEntry kTestListers[] = {{"TESTNUM", ListTestNumbers}};
const VariableListerFamily kTestListerFamily(kTestListers);

// Find returns null before Get creates the store; a text variable n then answers ahead of this
// store, and the full listing gives the text variable's n before the store's m and n.
TEST(PageStores, OtherFamiliesAnswerAfterTextVariables) {
  TestPage page;
  PageStores* global = page.Application()->Stores();
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(global->Find<TestNumberStore>(), nullptr);
  global->Get<TestNumberStore>()->numbers = {{"n", "42"}, {"m", "7"}};
  EXPECT_EQ(global->Get<TestNumberStore>()->numbers.size(), 2u);
  EXPECT_EQ(page.Run("[n] [m]"), "42 7");
  EXPECT_EQ(page.Run("[text]n=text[/text][n]"), "text");
  EXPECT_EQ(page.Run("[listvariables type=TESTNUM][name]=[value][secure] [/listvariables]"),
            "m=7T n=42T ");
  EXPECT_EQ(page.Run("[listvariables][name] [/listvariables]"), "n m n ");
}

}  // namespace

namespace {

// Only the first keyword counts (NUMFOUND is known, AVG is not), the name must end where the word
// ends, the XML form needs the VTX_ prefix, and the form context also knows its own parameters
// ignoring case.
TEST(KnownNames, FirstKeywordOrParameter) {
  CHTMLFormContext form(nullptr, "SCOPE");
  form.OwnParams()->Parse("alpha=1", false);
  CContext search(&form, "SEARCH");
  search.keywords = "NUMFOUND AVG SUM";
  const struct {
    CContext* context;
    bool xml;
    const char* text;
    bool known;
  } cases[] = {
      {&search, false, "numfound]", true},    {&search, false, "NUMFOUND x]", true},
      {&search, false, "avg]", false},        {&search, false, "numfoundx]", false},
      {&search, true, "VTX_numfound>", true}, {&search, true, "numfound>", false},
      {&form, false, "cart]", true},          {&form, false, "ALPHA]", true},
      {&form, false, "beta]", false},
  };
  for (const auto& c : cases) {
    c.context->SetXMLSyntax(c.xml);
    EXPECT_EQ(c.context->IsKnownName(c.text), c.known) << c.text;
  }
}

}  // namespace

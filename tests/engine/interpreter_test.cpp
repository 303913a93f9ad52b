/*
 * Exercises the tag interpreter through a TestPage whose context chain the fixture extends. Test
 * tags, registered as a family, echo their parameters, skip their bodies or require a parameter,
 * while CValueContext answers fixed names, so each expected string shows which context resolved a
 * name. The cases run from plain-text copying, scope prefixes, balanced parameters, body skipping,
 * stray closings, comments, XML syntax and the depth and runaway limits, down to the grammar
 * helpers, NameAt and the tag registry.
 */
#include "engine/interpreter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "../support/test_page.h"
#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "engine/name_lookup.h"
#include "engine/page_stores.h"
#include "engine/tag_grammar.h"
#include "engine/tag_registry.h"

namespace {

// Writes "{name=value&...}" from its parameters, then interprets its body.
class CTestPairContext : public CContext {
 public:
  using CContext::CContext;
  // Parameters arrive already interpreted and are written before the body. Interpret's return
  // value, where the body ended, becomes where the caller continues.
  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    std::string shown = "{";
    for (int i = 0; i < Params()->GetCount(); ++i) {
      if (i) shown += "&";
      shown += std::string(Params()->GetName(i)) + "=" + Params()->GetValue(i);
    }
    StreamWrite(output, shown + "}");
    return Interpret(this, text, output, caller);
  }
};

// Skips its body as a false condition does.
class CTestSkipContext : public CContext {
 public:
  using CContext::CContext;
  // A null output makes Interpret pass over the body to its own closing tag without writing
  // anything.
  const char* Run(const char* text, OutputStream*, CContext* caller) override {
    return Interpret(this, text, nullptr, caller);
  }
};

// A tag without a body that requires the parameter "need".
class CTestNeedContext : public CContext {
 public:
  using CContext::CContext;
  // Each RequiredParam writes the parameter's value when present. Per the RequiredParameters
  // cases, only a missing need is reported, while a missing db adds nothing. The text is returned
  // unchanged because the tag has no body.
  const char* Run(const char* text, OutputStream* output, CContext*) override {
    RequiredParam(this, "need", Params(), output, output);
    RequiredParam(this, "db", Params(), output, output);
    return text;
  }
};

// The tests below find these tags registered without calling RegisterTag for them. The last name
// is 31 characters, the longest TagNameLength accepts; the 32-character variant stays plain text.
const TagEntry kTestTags[] = {
    {"TESTPAIR", MakeTag<CTestPairContext>},
    {"TESTSKIP", MakeTag<CTestSkipContext>},
    {"TESTNEED", MakeTag<CTestNeedContext>},
    {"TESTNAMEOFTHIRTYONECHARACTERSXX", MakeTag<CTestPairContext>},
};
const TagFamily kTestFamily(kTestTags);

// Answers fixed value names, each written as its value.
class CValueContext : public CContext {
 public:
  CValueContext(CContext* parent, const char* name, const char* instance,
                std::map<std::string, std::string> values)
      : CContext(parent, name), values_(std::move(values)) {
    // %s through snprintf copies instance, truncated to fit instanceName and always terminated.
    std::snprintf(instanceName, sizeof instanceName, "%s", instance);
  }
  // MatchKeyword needs a delimiter or the end of text after the key, so vv does not match v. The
  // return steps one character past the name, normally the closing bracket; if the name ends the
  // text it returns the end, which is why the unclosed [v still resolves. nullptr passes the name
  // on to the next context.
  const char* ResolveName(const char* text, OutputStream* output, CContext*) override {
    for (const auto& [key, value] : values_) {
      if (!MatchKeyword(text, key.c_str())) continue;
      StreamWrite(output, value);
      const char* after = text + key.size();
      return *after ? after + 1 : after;
    }
    return nullptr;
  }

 private:
  std::map<std::string, std::string> values_;  // name -> value
};

struct Case {
  const char* text;
  std::string expected;
};

// A chain root -> application -> scope "s1" -> function space, each answering
// some names, so that scope prefixes and skipping show which context answered.
class InterpreterTest : public ::testing::Test {
 protected:
  // Pushing in the constructor, before SetUp, leaves the function space on top with scope s1 as
  // its parent.
  InterpreterTest() {
    std::map<std::string, std::string> none;
    page_.Push(std::make_unique<CValueContext>(
        page_.Top(), "SCOPE", "s1", std::map<std::string, std::string>{{"v", "scope-v"}}));
    page_.Push(std::make_unique<CValueContext>(page_.Top(), "FUNCTIONSPACE", "", none));
  }

  void SetUp() override {
    // The root and the application answer through stand-ins of their own.
    root_ = std::make_unique<CValueContext>(nullptr, "HTMLFORM", "",
                                            std::map<std::string, std::string>{{"q", "root-q"}});
    app_ = std::make_unique<CValueContext>(
        root_.get(), "APPLICATION", "global",
        std::map<std::string, std::string>{{"g", "app-g"}, {"v", "app-v"}});
    // s1's parent becomes app_, whose parent is root_. A name s1 lacks therefore goes to the
    // application and then the root, and v is answered by s1 before the application.
    page_.Top()->parent->parent = app_.get();
  }

  void Check(const Case& c) { EXPECT_EQ(page_.Run(c.text), c.expected) << "template: " << c.text; }

  TestPage page_;
  std::unique_ptr<CContext> root_;
  std::unique_ptr<CContext> app_;
};

TEST_F(InterpreterTest, PlainTextAndUnknownNamesAreCopied) {
  // In [[v]] the outer bracket cannot start a name, so it is copied, the inner [v] resolves and
  // the last ] is copied. [] and a name no context knows are copied whole.
  const Case cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"a [ b] c", "a [ b] c"},
      {"[nosuchthing x=1]", "[nosuchthing x=1]"},
      {"[]", "[]"},
      {"[[v]]", "[scope-v]"},
      {"end [", "end ["},
      {"a ]b", "a ]b"},
      {"[v", "scope-v"},
  };
  for (const Case& c : cases) Check(c);
}

TEST_F(InterpreterTest, NamesResolveThroughTheChainAndScopePrefixes) {
  // :named-s1: selects the scope by instance name, case-insensitively, and from there lookup still
  // rises, so g reaches the application. :insecure: reaches q at the root but not v. Unknown
  // prefixes, and a prefix with no closing colon, leave the text as written.
  const Case cases[] = {
      {"[v]", "scope-v"},
      {"[V]", "scope-v"},
      {"[vv]", "[vv]"},
      {"[g] [q]", "app-g root-q"},
      {"[::v]", "app-v"},
      {"[::::v]", "[::::v]"},
      {"[::g]", "[::g]"},
      {"[:global:v]", "app-v"},
      {"[:GLOBAL:q]", "root-q"},
      {"[:local:v]", "scope-v"},
      {"[:insecure:q]", "root-q"},
      {"[:insecure:v]", "[:insecure:v]"},
      {"[:named-s1:v]", "scope-v"},
      {"[:NAMED-S1:g]", "app-g"},
      {"[:named-global:v]", "app-v"},
      {"[:named-none:v]", "[:named-none:v]"},
      {"[:named-s1 v]", "[:named-s1 v]"},
      {"[:x]", "[:x]"},
  };
  for (const Case& c : cases) Check(c);
}

TEST_F(InterpreterTest, TagsRunWithInterpretedBalancedParameters) {
  // Parameter text balances nested brackets, so a=[b] stays whole even though b is unknown. Spaces
  // and tabs after the name are skipped. An unclosed tag runs its body to the end of the text.
  const Case cases[] = {
      {"[testpair]x[/testpair]", "{}x"},
      {"[TestPair a=1&b=2]x[/TESTPAIR]y", "{a=1&b=2}xy"},
      {"[testpair  \ta=1]x[/testpair]", "{a=1}x"},
      {"[testpair p=[v]]x[/testpair]", "{p=scope-v}x"},
      {"[testpair a=[testpair]1[/testpair]]", "{a={}1}"},
      {"[testpair a=[b]]", "{a=[b]}"},
      {"[testpair]a[testpair]b[/testpair]c[/testpair]d", "{}a{}bcd"},
      {"[testpair]open to the end", "{}open to the end"},
      {"[testpair a=1", "{a=1}"},
      {"[testpair", "{}"},
      {"[testpair]x[/testpair ]y", "{}x]y"},
      {"[testnameofthirtyonecharactersxx]x", "{}x"},
      {"[testnameofthirtyonecharactersxxx]", "[testnameofthirtyonecharactersxxx]"},
  };
  for (const Case& c : cases) Check(c);
}

TEST_F(InterpreterTest, SkippedBodiesEndAtTheirOwnClosingTag) {
  // Nested tags of the same name are counted, so skipping ends at the matching closing tag.
  // testskipper is a different name and does not count. An unclosed body swallows the rest of the
  // text.
  const Case cases[] = {
      {"[testskip]a[/testskip]b", "b"},
      {"[testskip]a[testskip]b[/testskip]c[/testskip]d", "d"},
      {"[testskip]a[testskip x=1]b[/testskip]c[/testskip]d", "d"},
      {"[testskip]a[testskipper]b[/testskip]c", "c"},
      {"[testskip]never closed", ""},
      {"[testpair][testskip]x[/testskip]y[/testpair]z", "{}yz"},
  };
  for (const Case& c : cases) Check(c);
}

TEST_F(InterpreterTest, StrayClosingTagsOfRegisteredTagsAreReported) {
  // A closing tag of a registered tag with no matching opening reports UnexpectedClosure naming
  // the enclosing context, then is copied as text; an unregistered closing tag is copied silently.
  const Case cases[] = {
      {"x[/testpair]y",
       "x" + ErrorText("UnexpectedClosure", "FUNCTIONSPACE", "/testpair") + "[/testpair]y"},
      {"[/nosuchtag]", "[/nosuchtag]"},
      {"[testpair]a[/testskip]b[/testpair]",
       "{}a" + ErrorText("UnexpectedClosure", "TESTPAIR", "/testskip") + "[/testskip]b"},
  };
  for (const Case& c : cases) Check(c);
}

TEST_F(InterpreterTest, CommentsProduceNothing) {
  // Comments nest and their bodies are not interpreted; an unclosed comment reports MissingClosure
  // and drops the rest.
  const Case cases[] = {
      {"a[!]x[v][/!]b", "ab"},          {"a[!]x[!]y[/!]z[/!]b", "ab"},
      {"a[! note]x[/!]b", "ab"},        {"a[!]x", "a" + ErrorText("MissingClosure", "!")},
      {"a[!]x[/testpair]y[/!]b", "ab"},
  };
  for (const Case& c : cases) Check(c);
}

TEST_F(InterpreterTest, RequiredParameters) {
  const Case cases[] = {
      {"[testneed need=5]", "5"},
      {"[testneed need=]", ""},
      {"[testneed]", ErrorText("RequiredParam", "TESTNEED", "need")},
  };
  for (const Case& c : cases) Check(c);
}

TEST_F(InterpreterTest, XmlSyntax) {
  page_.Top()->SetXMLSyntax(true);
  // In XML syntax, tag names carry the VTX_ prefix in either case and bracket tags are plain text.
  // A > inside a quoted attribute does not end the tag, and a backslash escapes a quote.
  const Case cases[] = {
      {"<b>x</b>", "<b>x</b>"},
      {"a < b", "a < b"},
      {"<VTX_v>", "scope-v"},
      {"<vtx_v>", "scope-v"},
      {"[v]", "[v]"},
      {"<VTX_testpair a=\"1>2\" b=\"x\">y</VTX_testpair>z", "{a=1>2&b=x}yz"},
      {"<VTX_testpair a=\"q\\\">\">y</VTX_testpair>", "{a=q\">}y"},
      {"<VTX_testpair a=\"<VTX_v>\">y</VTX_testpair>", "{a=scope-v}y"},
      {"<VTX_testskip>a<VTX_testskip>b</VTX_testskip>c</VTX_testskip>d", "d"},
      {"<VTX_!>x</VTX_!>y", "y"},
      {"<:global:VTX_v>", "app-v"},
      {"<", "<"},
  };
  for (const Case& c : cases) Check(c);
}

TEST_F(InterpreterTest, NestingBeyondTheBoundIsReportedOnce) {
  const int depth = GetInterpretLimits().maxDepth;
  for (const char* open : {"[testpair]", "[testpair a=", "[testskip]", "[!]"}) {
    std::string text;
    // Three times the bound of openings: recursing forms stop with NestingTooDeep written exactly
    // once, at the very end of the output.
    for (int i = 0; i < depth * 3; ++i) text += open;
    std::string out = page_.Run(text.c_str());
    std::size_t first = out.find("NestingTooDeep");
    if (std::string(open) == "[testskip]" || std::string(open) == "[!]") {
      EXPECT_EQ(first, std::string::npos) << open;  // skipping does not recurse
    } else {
      std::string report =
          ErrorText("NestingTooDeep", "FUNCTIONSPACE", std::to_string(depth).c_str());
      EXPECT_EQ(out.substr(out.size() - report.size()), report) << open;
      EXPECT_EQ(out.find(report), out.size() - report.size()) << open;  // once
    }
  }
  EXPECT_EQ(page_.Run("[v]"), "scope-v");  // the next page is unaffected
}

// Sets lower limits for one test.
class ScopedLimits {
 public:
  // The current limits are saved here and restored in the destructor, so later tests run with the
  // previous ones.
  explicit ScopedLimits(const InterpretLimits& limits) : saved_(GetInterpretLimits()) {
    SetInterpretLimits(limits);
  }
  ~ScopedLimits() { SetInterpretLimits(saved_); }

 private:
  InterpretLimits saved_;  // restored at the end
};

TEST(InterpretLimits, RunawayPagesStopWithAReport) {
  const long long kBytes = 1 << 20;
  const long long kSteps = 5000;
  std::string doubling = "[text]x=ab[/text]";
  // x starts as ab, 2 bytes, and each step doubles it, so after 40 steps it would be 2^41 bytes;
  // the 1 MiB output limit has to stop it first.
  for (int i = 0; i < 40; ++i) doubling += "[text]x=[x][x][/text]";
  std::string manySteps = "[text]a=1[/text]";
  // 6000 name lookups exceed the 5000-step limit.
  for (int i = 0; i < 6000; ++i) manySteps += "[a]";
  // 2^30 runs of a body that writes only error reports.
  std::string reports = "[text]a=1[/text][text]b=1[/text]";
  for (int i = 0; i < 30; ++i) reports += "[listvariables]";
  reports += "[/testpair]";
  const struct {
    std::string text;
    const char* limit;
    long long bytes;
    long long steps;
  } cases[] = {{doubling + "[x]", "output", kBytes, 1LL << 40},
               {manySteps, "steps", 1LL << 40, kSteps},
               {reports, "output", kBytes, 1LL << 40}};
  for (const auto& c : cases) {
    InterpretLimits limits;
    limits.maxBytes = c.bytes;
    limits.maxSteps = c.steps;
    ScopedLimits scoped(limits);
    TestPage page;
    std::string out = page.Run(c.text.c_str());
    long long value = std::string(c.limit) == "output" ? c.bytes : c.steps;
    std::string report =
        ErrorText("InterpretationLimit", "FUNCTIONSPACE", c.limit, std::to_string(value).c_str());
    ASSERT_GE(out.size(), report.size()) << c.limit;
    EXPECT_EQ(out.substr(out.size() - report.size()), report) << c.limit;
    // Output, report included, stays under twice the byte limit, so the overshoot past the limit
    // is bounded.
    EXPECT_LT(out.size(), static_cast<std::size_t>(kBytes) * 2) << c.limit;
    EXPECT_EQ(page.Run("[text]y=1[/text][y]"), "1");  // the next page starts afresh
  }
}

TEST(TagGrammar, KeywordsWordsAndNames) {
  // Matching ignores case and needs a delimiter or the end of text after the keyword. The third
  // argument true makes lowercase date fail against DATE.
  EXPECT_TRUE(MatchKeyword("date]", "DATE"));
  EXPECT_TRUE(MatchKeyword("Date format=x]", "DATE"));
  EXPECT_TRUE(MatchKeyword("date", "DATE"));
  EXPECT_FALSE(MatchKeyword("dates]", "DATE"));
  EXPECT_FALSE(MatchKeyword("date]", "DATE", true));
  char word[8];
  // ReadWord returns the length it copied. With true it reads on through spaces up to the ]. A
  // word longer than the limit of 7 gives 0 and an empty buffer. TagNameLength stops at a tab and
  // gives 0 for 32 characters.
  EXPECT_EQ(ReadWord("abc def]", word, 7), 3u);
  EXPECT_STREQ(word, "abc");
  EXPECT_EQ(ReadWord("abc def]", word, 7, true), 7u);
  EXPECT_STREQ(word, "abc def");
  EXPECT_EQ(ReadWord("abcdefgh]", word, 7), 0u);
  EXPECT_STREQ(word, "");
  EXPECT_EQ(TagNameLength("abc\tx"), 3u);
  EXPECT_EQ(TagNameLength(std::string(31, 'a').c_str()), 31u);
  EXPECT_EQ(TagNameLength(std::string(32, 'a').c_str()), 0u);
}

TEST(TagGrammar, ClosingTagSearch) {
  const TagSyntax brackets = TagSyntax::Brackets();
  const struct {
    const char* text;
    bool nested;
    int closingAt;  // offset of the closing tag, -1 for none
  } cases[] = {
      {"a[/if]b", true, 1},
      {"a[/If]b", true, 1},
      {"a[if]b[/if]c[/if]", true, 12},
      {"a[if]b[/if]c[/if]", false, 6},
      {"a[if x=1]b[/if]c[/if]", true, 16},
      {"a[ifx]b[/if]", true, 7},
      {"a[/if x]b", true, -1},
      {"a[/ifx]b", true, -1},
      {"a[if]b[/if]", true, -1},
      {"", true, -1},
  };
  for (const auto& c : cases) {
    const char* found = FindClosingTag(brackets, "IF", c.text, c.nested);
    EXPECT_EQ(found ? static_cast<int>(found - c.text) : -1, c.closingAt) << c.text;
  }
  EXPECT_STREQ(SkipBody(brackets, "IF", "x[/if]rest"), "rest");
  // In XML syntax, SkipBody passes the nested VTX_if pair and stops after </vtx_IF>; in bracket
  // syntax the VTX tags are plain text and it stops after [/if].
  const char* xml = "a<VTX_if>b</VTX_if>c</vtx_IF>d[/if]e";
  EXPECT_STREQ(SkipBody(TagSyntax::Xml(), "IF", xml), "d[/if]e");
  EXPECT_STREQ(SkipBody(brackets, "IF", xml), "e");
}

TEST(TagGrammar, ValueParametersBalanceBrackets) {
  const struct {
    TagSyntax syntax;
    const char* text;    // the value name is five characters long
    std::size_t after;   // where ReadValueParams starts
    const char* params;  // what it copies
    const char* next;    // where it goes on
  } cases[] = {
      {TagSyntax::Brackets(), "[date  a=[b]&c=1]rest", 5, "a=[b]&c=1", "rest"},
      {TagSyntax::Brackets(), "[date]rest", 6, "", "rest"},
      {TagSyntax::Brackets(), "[date a=<b>]<rest>", 5, "a=<b>", "<rest>"},
      {TagSyntax::Xml(), "<date a=\"<b>\">rest", 5, "a=\"<b>\"", "rest"},
      {TagSyntax::Xml(), "<date>[x]", 6, "", "[x]"},
      {TagSyntax::Xml(), "<date a=1", 5, "a=1", ""},
  };
  for (const auto& c : cases) {
    OutputStream out;
    EXPECT_STREQ(ReadValueParams(c.syntax, c.text + c.after, &out), c.next) << c.text;
    EXPECT_EQ(out.Str(), c.params) << c.text;
  }
}

// Answers "nest" by interpreting its own parameter text (which reads other
// names) and then writing the name it was asked for, read again afterwards.
class CNestingContext : public CContext {
 public:
  using CContext::CContext;
  const char* ResolveName(const char* text, OutputStream* output, CContext* caller) override {
    NameAt name(text);
    if (!name->Is("NEST")) return nullptr;
    OutputStream inner(64);
    const char* next = Interpret(this, "([v]|[g])", &inner, caller);
    // The nested Interpret reads other names; reading text again checks that the outer name is
    // still Nest, as written, afterwards.
    NameAt again(text);
    StreamWrite(output, std::string(inner.GetText()) + "/" + std::string(again->Word()));
    return next ? next : text + name->length + 1;
  }
};

TEST(NameLookup, ANestedNameLeavesTheOuterReadingIntact) {
  TestPage page;
  page.Application()->Stores()->TextVariables().Set("v", "1");
  page.Application()->Stores()->TextVariables().Set("G", "2");
  page.Push(std::make_unique<CNestingContext>(page.Top(), "NESTER"));
  // nest2 is not NEST, so it passes on unanswered and is copied. Text variables resolve regardless
  // of case, which is how [g] finds G.
  EXPECT_EQ(page.Run("[Nest] [v] [nest2]"), "(1|2)/Nest 1 [nest2]");
  // Read outside the interpreter, a name is read afresh.
  NameAt fresh("TestPair x]");
  EXPECT_EQ(fresh->Word(), "TestPair");
  EXPECT_EQ(fresh->Upper(), "TESTPAIR");
  EXPECT_NE(fresh->factory, nullptr);
  // A 50-character word is too long to be a name: length 0 and an empty Upper. A 49-character word
  // is read whole, and its hash is FoldedHash over those 49 characters.
  std::string longName(50, 'a');
  NameAt tooLong(longName.c_str());
  EXPECT_EQ(tooLong->length, 0u);
  EXPECT_EQ(tooLong->Upper(), "");
  // The longest word a name may be is read whole, folded and hashed.
  std::string longest = std::string(48, 'b') + "C x]";
  NameAt atLimit(longest.c_str());
  EXPECT_EQ(atLimit->Word(), std::string(48, 'b') + "C");
  EXPECT_EQ(atLimit->Upper(), std::string(49, 'B').replace(48, 1, "C"));
  EXPECT_EQ(atLimit->hash, FoldedHash(longest.c_str(), 49));
}

TEST(TagRegistry, ReRegisteringReplacesAndRemovingKeepsTheOthers) {
  // Enough names to grow the lookup table, removed again at the end.
  for (int i = 0; i < 300; ++i) {
    // Registering 300 names and later removing them exercises growth of the table, and checks that
    // removing one name leaves the others findable.
    RegisterTag(("TESTMANY" + std::to_string(i)).c_str(), MakeTag<CTestSkipContext>);
  }
  // Registering the same name in another case replaces the factory stored for TESTMANY7.
  RegisterTag("testmany7", MakeTag<CTestPairContext>);
  EXPECT_EQ(FindTagFactory("TESTMANY7]"), &MakeTag<CTestPairContext>);
  UnregisterTag("TestMany8");
  EXPECT_EQ(FindTagFactory("testmany8]"), nullptr);
  for (int i = 0; i < 300; ++i) {
    std::string name = "TestMany" + std::to_string(i) + " x]";
    if (i != 8) {
      EXPECT_NE(FindTagFactory(name.c_str()), nullptr) << name;
    }
    UnregisterTag(("TESTMANY" + std::to_string(i)).c_str());
  }
  EXPECT_FALSE(IsRegisteredTag("testmany1]"));
  EXPECT_TRUE(IsRegisteredTag("testpair]"));
}

TEST(TagRegistry, LookupIgnoresCaseAndStopsAtDelimiters) {
  EXPECT_TRUE(IsRegisteredTag("testpair]"));
  EXPECT_TRUE(IsRegisteredTag("TestPair a=1]"));
  EXPECT_TRUE(IsRegisteredTag("!]"));
  EXPECT_FALSE(IsRegisteredTag("testpairs]"));
  EXPECT_FALSE(IsRegisteredTag(""));
  // Neither a 32-character name nor one containing a space is listed in RegisteredTagNames.
  RegisterTag(std::string(32, 'Z').c_str(), MakeTag<CTestPairContext>);
  RegisterTag("TWO WORDS", MakeTag<CTestPairContext>);
  for (const std::string& name : RegisteredTagNames()) {
    EXPECT_NE(name, std::string(32, 'Z'));
    EXPECT_NE(name, "TWO WORDS");
  }
  CContext parent(nullptr, "P");
  // The new context is named in upper case, TESTPAIR, read up to the delimiter, and is parented to
  // the given context.
  ContextKiller tag(CreateTagContext(&parent, "testPair x]"));
  ASSERT_NE(tag.Get(), nullptr);
  EXPECT_STREQ(tag.Get()->name, "TESTPAIR");
  EXPECT_EQ(tag.Get()->parent, &parent);
}

}  // namespace

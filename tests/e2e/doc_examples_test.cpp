// The user documentation in doc/ is kept true: every example of a page runs
// through the real engine and gives the output the page shows, and every link
// between the pages (and from the README) reaches a file and an anchor.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../support/sql_test_databases.h"
#include "case_runner.h"
#include "doc_markdown.h"
#include "doc_tables.h"
#include "engine_command.h"
#include "engine_process.h"
#include "fastcgi_client.h"

namespace fs = std::filesystem;

namespace {
const fs::path kSource = fs::path(VANTIX_SOURCE_DIR);
const fs::path kDocDir = kSource / "doc";

// A page whose preferences load the ODBC library runs SQL: its examples run
// with the tests' data sources, among the SQL tests (which load the drivers).
bool RunsSql(const MarkdownPage& page) {
  for (const MarkdownBlock& block : page.blocks) {
    if (block.kind == "vantix-file" && block.argument == "engine/vantix.ini" &&
        block.content.find("\nSQLLibraryPath\t") != std::string::npos)
      return true;
  }
  return false;
}

std::vector<std::string> DocPages(bool sql) {
  std::vector<std::string> pages;
  for (const std::string& file : MarkdownFiles(kDocDir.string())) {
    if (RunsSql(ReadMarkdown(ReadWholeFile(file))) == sql)
      pages.push_back(fs::relative(file, kSource).string());
  }
  return pages;
}

std::string PageTestName(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param.substr(4, info.param.size() - 7);  // without doc/ and .md
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// `message` with each "CASE:LINE" (and a bare "CASE:") turned into the page's
// file and line.
std::string OnPage(std::string message, const std::string& casePath, const std::string& page,
                   const std::vector<int>& caseLines) {
  std::size_t at = message.find(casePath + ":");
  if (at == std::string::npos) return message;
  std::size_t digits = at + casePath.size() + 1, end = digits;
  while (end < message.size() && std::isdigit(static_cast<unsigned char>(message[end]))) ++end;
  std::string where = page;
  if (end > digits) {
    std::size_t line = std::stoul(message.substr(digits, end - digits));
    if (line >= 1 && line <= caseLines.size()) where += ":" + std::to_string(caseLines[line - 1]);
    message.replace(at, end - at, where);
  } else {
    message.replace(at, casePath.size(), where);
  }
  return message;
}

// Runs the examples of `page` and reports each difference at its line.
void RunPageExamples(const std::string& page) {
  MarkdownPage markdown = ReadMarkdown(ReadWholeFile((kSource / page).string()));
  ASSERT_EQ(markdown.error, "") << page;
  DocCase examples = DocExamplesCase(markdown);
  for (const std::string& error : examples.errors) ADD_FAILURE() << page << ":" << error;
  if (examples.examples == 0) return;
  std::string casePath = testing::TempDir() + "doc_" + PageTestName({page, 0}) + ".case";
  std::ofstream(casePath, std::ios::binary) << examples.text;
  for (const std::string& failure : RunCaseFile(casePath))
    ADD_FAILURE() << OnPage(failure, casePath, page, examples.caseLines);
  fs::remove(casePath);
}
}  // namespace

class DocExamplesE2E : public testing::TestWithParam<std::string> {};

TEST_P(DocExamplesE2E, GiveTheirOutput) { RunPageExamples(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Pages, DocExamplesE2E, testing::ValuesIn(DocPages(false)),
                         PageTestName);

class DocExamplesSqlE2E : public testing::TestWithParam<std::string> {};

TEST_P(DocExamplesSqlE2E, GiveTheirOutput) {
  TestDatabases();  // the data sources, for the engine started below
  RunPageExamples(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Pages, DocExamplesSqlE2E, testing::ValuesIn(DocPages(true)),
                         PageTestName);

TEST(DocLinks, ReachFilesAndAnchors) {
  std::vector<std::string> pages = MarkdownFiles(kDocDir.string());
  pages.push_back((kSource / "README.md").string());
  for (const std::string& file : pages) {
    std::string page = fs::relative(file, kSource).string();
    MarkdownPage markdown = ReadMarkdown(ReadWholeFile(file));
    for (const MarkdownLink& link : markdown.links) {
      const std::string& target = link.target;
      if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0) continue;
      std::string where = page + ":" + std::to_string(link.line) + ": link " + target;
      std::string path = target.substr(0, target.find('#'));
      std::string anchor = path.size() < target.size() ? target.substr(path.size() + 1) : "";
      fs::path resolved = path.empty() ? fs::path(file) : fs::path(file).parent_path() / path;
      if (!fs::exists(resolved)) {
        ADD_FAILURE() << where << ": no such file";
        continue;
      }
      if (anchor.empty()) continue;
      if (resolved.extension() != ".md") {
        ADD_FAILURE() << where << ": an anchor into a file that is not a page";
        continue;
      }
      MarkdownPage linked = ReadMarkdown(ReadWholeFile(resolved.string()));
      if (!linked.anchors.count(anchor)) ADD_FAILURE() << where << ": no such anchor";
    }
  }
}

// The tables of preferences and errors are made from the code's own tables.
// VANTIX_UPDATE_DOC_TABLES=1 (script/doc-tables) writes them anew instead.
TEST(DocTables, AreFresh) {
  const bool update = std::getenv("VANTIX_UPDATE_DOC_TABLES") != nullptr;
  std::string errorsDb = ReadWholeFile((kSource / "data" / "ErrorMessages.db").string());
  for (const char* name : {"preferences", "errors"}) {
    fs::path file = kDocDir / (std::string(name) + ".md");
    std::string page = ReadWholeFile(file.string()), error;
    std::string made = std::string(name) == "preferences" ? WithPreferencesTable(page, &error)
                                                          : WithErrorsTable(page, errorsDb, &error);
    ASSERT_EQ(error, "") << file;
    if (update && made != page) {
      std::ofstream(file, std::ios::binary) << made;
    } else {
      EXPECT_TRUE(made == page) << file.string() << ": the generated table is stale; run "
                                << "script/doc-tables and write the notes of new rows:\n"
                                << LineDiff(page, made);
    }
  }
}

TEST(DocMarkdown, ReadsBlocksLinksAndAnchors) {
  MarkdownPage page = ReadMarkdown(
      "# The `[if]` tag\n"
      "See [flow](flow.md#loops) and `[x](not-a-link)`.\n"
      "```vantix-template hello.html?name=Ann\n"
      "Hello [name]\n"
      "```\n"
      "## The `[if]` tag\n"
      "[ref]: other.md\n");
  ASSERT_EQ(page.error, "");
  ASSERT_EQ(page.blocks.size(), 1u);
  EXPECT_EQ(page.blocks[0].kind, "vantix-template");
  EXPECT_EQ(page.blocks[0].argument, "hello.html?name=Ann");
  EXPECT_EQ(page.blocks[0].content, "Hello [name]\n");
  EXPECT_EQ(page.blocks[0].line, 3);
  ASSERT_EQ(page.links.size(), 2u);
  EXPECT_EQ(page.links[0].target, "flow.md#loops");
  EXPECT_EQ(page.links[1].target, "other.md");
  EXPECT_EQ(page.anchors, (std::set<std::string>{"the-if-tag", "the-if-tag-1"}));
  EXPECT_EQ(HeadingAnchor("Arithmetic, dates & `[math]`"), "arithmetic-dates--math");
  EXPECT_NE(ReadMarkdown("```\nopen\n").error, "");
}

TEST(DocMarkdown, TurnsExamplesIntoACase) {
  MarkdownPage page = ReadMarkdown(
      "```vantix-file t.db\nA\n1\n```\n"
      "```vantix-template\nx\n```\n"
      "```vantix-output\nx\n```\n"
      "```vantix-template f.html\n[a]\n```\n"
      "```vantix-request\nPOST /f.html\nContent-Type: application/x-www-form-urlencoded\n\na=1\n```\n"
      "```vantix-output\n1\n```\n"
      "```vantix-output\norphan\n```\n");
  DocCase c = DocExamplesCase(page);
  EXPECT_EQ(c.examples, 2);
  EXPECT_EQ(c.text,
            "The examples of a documentation page.\n"
            "=== file engine/vantix.ini\nPreference\tValue\nInterpretAll\tT\n\n"
            "=== file site/t.db\nA\n1\n\n"
            "=== file site/example-5.html\nx\n\n=== request\nGET /example-5.html\n\n"
            "=== body\nx\n\n"
            "=== file site/f.html\n[a]\n\n"
            "=== request\nPOST /f.html\nContent-Type: application/x-www-form-urlencoded\n\n"
            "=== request-body\na=1\n"
            "=== body\n1\n\n");
  ASSERT_EQ(c.errors.size(), 1u);
  EXPECT_EQ(c.errors[0], "23: an output block without a template before it");
  EXPECT_EQ(c.caseLines.size(), 30u);
  EXPECT_EQ(c.caseLines[5], 1);   // the fixture's section line
  EXPECT_EQ(c.caseLines[15], 8);  // the first body comes from the output block
}

namespace {
// The code spans of a page outside its fenced blocks, lower-cased.
std::set<std::string> CodeSpans(const std::string& text) {
  std::set<std::string> spans;
  std::istringstream lines(text);
  bool fenced = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("```", 0) == 0) {
      fenced = !fenced;
      continue;
    }
    if (fenced) continue;
    for (std::size_t open = line.find('`'); open != std::string::npos;) {
      std::size_t close = line.find('`', open + 1);
      if (close == std::string::npos) break;
      std::string span = line.substr(open + 1, close - open - 1);
      for (char& c : span) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      spans.insert(span);
      open = line.find('`', close + 1);
    }
  }
  return spans;
}

// True when a span names the tag or value: `[name]`, or `[name` and its parameters.
bool Documents(const std::set<std::string>& spans, std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (auto it = spans.lower_bound("[" + name); it != spans.end(); ++it) {
    if (it->rfind("[" + name, 0) != 0) break;
    char after = (*it)[name.size() + 1 < it->size() ? name.size() + 1 : 0];
    if (name.size() + 1 < it->size() && (after == ']' || after == ' ')) return true;
  }
  return false;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}
}  // namespace

// Every tag and value the engine registers is named in the reference (its own
// lists, asked of the running engine), every preference key has a note in
// doc/preferences.md and every error name a cause in doc/errors.md.
TEST(DocCompletenessE2E, NamesEveryTagValuePreferenceAndError) {
  EngineProcess engine;
  std::ofstream(engine.siteDir() + "/names.html")
      << "HAS_VANTIX_TAGS [listallcontexts]\n[listalltags]\n";
  ASSERT_TRUE(engine.Start()) << engine.Error();
  FastCgiResult answer =
      SendFastCgi(engine.socketPath(), LocalPageRequest(engine.siteDir(), "/names.html"), 10000);
  ASSERT_TRUE(answer.completed) << answer.error;
  std::size_t body = answer.stdoutBytes.find("\r\n\r\nHAS_VANTIX_TAGS ");
  ASSERT_NE(body, std::string::npos) << answer.stdoutBytes;
  std::istringstream lists(answer.stdoutBytes.substr(body + 20));
  std::string tagLine, valueLine;
  std::getline(lists, tagLine);
  std::getline(lists, valueLine);
  std::vector<std::string> tags = Words(tagLine), values = Words(valueLine);
  ASSERT_GT(tags.size(), 50u) << tagLine;
  ASSERT_GT(values.size(), 50u) << valueLine;

  std::set<std::string> spans;
  for (const std::string& file : MarkdownFiles((kDocDir / "reference").string()))
    spans.merge(CodeSpans(ReadWholeFile(file)));
  std::string missing;
  for (const auto& [kind, names] : {std::pair{"tags", tags}, std::pair{"values", values}}) {
    std::string list;
    for (const std::string& name : names)
      if (!Documents(spans, name)) list += " [" + name + "]";
    if (!list.empty()) missing += std::string("\n  ") + kind + ":" + list;
  }
  EXPECT_EQ(missing, "") << "names the engine registers that no page of doc/reference/ shows "
                            "as `[name]` in a code span:"
                         << missing;

  for (const char* name : {"preferences", "errors"}) {
    std::string page = ReadWholeFile((kDocDir / (std::string(name) + ".md")).string());
    EXPECT_EQ(RowsWithoutNotes(page, name), "")
        << "rows of the generated table in doc/" << name << ".md without a note";
  }
}

TEST(DocCompleteness, FindsNamesOnlyInCodeSpansOutsideBlocks) {
  std::set<std::string> spans = CodeSpans(
      "Use `[Search db=T]` and `[if]`; `[lookupx]` and `[found` are other names.\n"
      "```vantix-template\n`[shownext]`\n```\n"
      "Plain [math] is no code span.\n");
  const std::pair<const char*, bool> cases[] = {
      {"SEARCH", true}, {"IF", true},        {"LOOKUP", false},
      {"FOUND", false}, {"SHOWNEXT", false}, {"MATH", false},
  };
  for (const auto& [name, documented] : cases)
    EXPECT_EQ(Documents(spans, name), documented) << name;
}

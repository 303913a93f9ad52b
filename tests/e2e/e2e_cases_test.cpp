// Runs every case file under tests/e2e/cases against the real engine binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "case_file.h"
#include "case_runner.h"

namespace fs = std::filesystem;

namespace {
const fs::path kCaseDir = fs::path(VANTIX_TEST_DATA) / "e2e" / "cases";

// Read while tests are registered: an unreadable folder (a run from a copy
// of the binary, see script/test) gives no cases instead of ending the
// program, and a run of them all fails on the empty suite.
std::vector<std::string> CaseFiles() {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(kCaseDir, error))
    if (entry.is_regular_file() && entry.path().extension() == ".case")
      files.push_back(fs::relative(entry.path(), kCaseDir).string());
  std::sort(files.begin(), files.end());
  return files;
}

std::string TestName(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param.substr(0, info.param.size() - 5);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}
}  // namespace

// VANTIX_E2E_STRESS=N[xR] repeats each case from N clients at once, R times
// each (see RunCaseFile); the thread-sanitizer pass of script/test sets it.
std::pair<int, int> StressSetting() {
  const char* text = std::getenv("VANTIX_E2E_STRESS");
  int connections = 0, rounds = 1;
  if (text && std::sscanf(text, "%dx%d", &connections, &rounds) < 1) connections = 0;
  return {std::max(connections, 0), std::max(rounds, 1)};
}

class E2ECase : public testing::TestWithParam<std::string> {};

TEST_P(E2ECase, Passes) {
  auto [connections, rounds] = StressSetting();
  for (const std::string& failure :
       RunCaseFile((kCaseDir / GetParam()).string(), connections, rounds))
    ADD_FAILURE() << failure;
}

INSTANTIATE_TEST_SUITE_P(Cases, E2ECase, testing::ValuesIn(CaseFiles()), TestName);

TEST(E2ECaseFormat, LineDiffMarksChangedLines) {
  EXPECT_EQ(LineDiff("a\nb\nc", "a\nx\nc"), "  a\n- b\n+ x\n  c\n");
  EXPECT_EQ(LineDiff("a\r", "a"), "- a\\r\n+ a\n");
}

TEST(E2ECaseFormat, DecodesEscapes) {
  const struct {
    const char* text;
    std::string decoded;
  } cases[] = {
      {"a\\nb", "a\nb"},
      {"\\r\\n\\t\\\\", "\r\n\t\\"},
      {"\\0", std::string(1, '\0')},
      {"\\x41\\xff\\x0", "A\xff\\x0"},  // a short \x stays
      {"\\q", "\\q"},
      {"end\\", "end\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeEscapes(c.text), c.decoded) << c.text;
}

TEST(E2ECaseFormat, ReadsSectionsAndRejectsMalformedOnes) {
  std::string path = testing::TempDir() + "format_test.case";
  auto read = [&](const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    return ReadCaseFile(path);
  };
  CaseFile ok = read(
      "comment\n=== file site/a.html\nx\n\n=== request\nGET /a.html\n"
      "=== body escaped\nx\\n");
  ASSERT_EQ(ok.error, "");
  ASSERT_EQ(ok.sections.size(), 3u);
  EXPECT_EQ(ok.sections[0].argument, "site/a.html");
  EXPECT_EQ(ok.sections[0].content, "x\n");  // the empty line keeps one line feed
  EXPECT_EQ(ok.sections[1].line, 5);
  EXPECT_EQ(ok.sections[2].content, "x\n");

  for (const char* bad : {"=== nonsense\n", "=== file\n", "=== body sideways\n",
                          "=== no-file owned\n", "=== file-after site/../engine/x\n"})
    EXPECT_NE(read(bad).error, "") << bad;
  std::remove(path.c_str());
}

// Runs every case file under tests/e2e/cases against the real engine binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "case_runner.h"

namespace fs = std::filesystem;

namespace {
const fs::path kCaseDir = fs::path(VANTIX_TEST_DATA) / "e2e" / "cases";

std::vector<std::string> CaseFiles() {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(kCaseDir))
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

class E2ECase : public testing::TestWithParam<std::string> {};

TEST_P(E2ECase, Passes) {
  for (const std::string& failure : RunCaseFile((kCaseDir / GetParam()).string()))
    ADD_FAILURE() << failure;
}

INSTANTIATE_TEST_SUITE_P(Cases, E2ECase, testing::ValuesIn(CaseFiles()), TestName);

TEST(E2ECaseFormat, LineDiffMarksChangedLines) {
  EXPECT_EQ(LineDiff("a\nb\nc", "a\nx\nc"), "  a\n- b\n+ x\n  c\n");
  EXPECT_EQ(LineDiff("a\r", "a"), "- a\\r\n+ a\n");
}

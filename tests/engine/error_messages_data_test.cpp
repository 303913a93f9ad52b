// Every error name the engine reports (the names of engine/error_names.h, and
// any name a report still gives as a literal) has a message in the shipped
// "ErrorMessages.db", so users never see the built-in fallback text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names defined in the error-name header.
std::set<std::string> DefinedNames() {
  static const std::regex definition(R"re(kErr\w+\[\]\s*=\s*"([A-Za-z]+)")re");
  std::string text = ReadAll(fs::path(VANTIX_SOURCE_DIR) / "src" / "engine" / "error_names.h");
  std::set<std::string> names;
  for (std::sregex_iterator d(text.begin(), text.end(), definition), end; d != end; ++d) {
    names.insert((*d)[1]);
  }
  return names;
}

// Names given as literals in the name argument (the third) of the reports.
std::set<std::string> LiteralNames() {
  static const std::regex call(R"(Report(?:Error|Message)\(\s*[^,;]+,\s*[^,;]+,\s*([^,;)]+))");
  static const std::regex literal(R"re("([A-Za-z]+)")re");
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(VANTIX_SOURCE_DIR) / "src")) {
    if (entry.path().extension() != ".cpp") continue;
    std::string text = ReadAll(entry.path());
    for (std::sregex_iterator c(text.begin(), text.end(), call), end; c != end; ++c) {
      std::string argument = (*c)[1];
      for (std::sregex_iterator l(argument.begin(), argument.end(), literal); l != end; ++l) {
        names.insert((*l)[1]);
      }
    }
  }
  return names;
}

std::set<std::string> NamesWithMessages() {
  std::set<std::string> names;
  std::ifstream in(fs::path(VANTIX_SOURCE_DIR) / "data" / "ErrorMessages.db");
  std::string line;
  std::getline(in, line);  // field names
  while (std::getline(in, line)) {
    std::size_t tab = line.find('\t');
    if (tab != std::string::npos && tab + 1 < line.size()) names.insert(line.substr(0, tab));
  }
  return names;
}

TEST(ErrorMessagesData, EveryReportedNameHasAMessage) {
  std::set<std::string> reported = DefinedNames();
  ASSERT_FALSE(reported.empty());
  reported.merge(LiteralNames());
  std::set<std::string> known = NamesWithMessages();
  for (const std::string& name : reported) {
    EXPECT_TRUE(known.count(name))
        << name << " is reported but has no message in data/ErrorMessages.db";
  }
}

}  // namespace

/*
 * Writes a tab-separated browser table to a temporary file, loads it, and checks HtmlLevel and
 * IsSecureClient for several user agents; it also checks that a missing file leaves the defaults,
 * level 1 and not secure.
 */
#include "engine/browser_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

TEST(BrowserTableTest, FirstMatchingPrefixDecides) {
  std::string path = testing::TempDir() + "browser-info.txt";
  std::ofstream(path) << "Mozilla\t4\tT\n"
                         "Lynx\t2\n"  // two fields: skipped
                         "Moz\t3\tF\r\n"
                         "Opera\t5\tt\n";  // only "T" is secure
  BrowserTable table;
  table.Load(path.c_str());
  // Mozzarella gets 3 from the Moz row because Mozilla is not a prefix of it. mozilla/5.0 gets the
  // default, showing that the prefix match is case-sensitive. Lynx only matches the skipped row,
  // so it also gets the default level 1 and not secure.
  struct Case {
    const char* agent;
    int level;
    bool secure;
  } cases[] = {
      {"Mozilla/5.0 (X11)", 4, true}, {"Mozzarella", 3, false},  {"Lynx/2.8", 1, false},
      {"Opera/9", 5, false},          {"mozilla/5.0", 1, false}, {"", 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table.HtmlLevel(c.agent), c.level) << c.agent;
    EXPECT_EQ(table.IsSecureClient(c.agent), c.secure) << c.agent;
  }
  std::remove(path.c_str());
}

TEST(BrowserTableTest, MissingFileGivesEmptyTable) {
  BrowserTable table;
  table.Load("/nonexistent/Browser Info.txt");
  EXPECT_EQ(table.HtmlLevel("Mozilla/5.0"), 1);
  EXPECT_FALSE(table.IsSecureClient("Mozilla/5.0"));
}

}  // namespace

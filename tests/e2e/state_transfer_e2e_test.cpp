// Moving a site's state between a working folder and a shared PostgreSQL
// state store with --export-state and --import-state (PostgreSQL is needed,
// hence "Sql" in the suite's name).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/sql_test_databases.h"
#include "engine_command.h"

namespace fs = std::filesystem;

namespace {

std::string TempFolder() {
  char pattern[] = "/tmp/vantix-state-XXXXXX";
  return ::mkdtemp(pattern);
}

// Every regular file below `folder`, relative.
std::vector<std::string> FilesBelow(const std::string& folder) {
  // Sorted so the comparison with the sorted expected list does not depend on directory order.
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(StateTransferSqlE2E, ExportThenImportGivesTheStateFilesBackByteForByte) {
  if (!PgAvailable()) GTEST_SKIP() << "no PostgreSQL server";
  std::string conninfo = FreshPgDatabase(*TestDatabases().pg, "vantix_transfer");
  ASSERT_FALSE(conninfo.empty());
  std::string site = TempFolder(), host2 = TempFolder(), host3 = TempFolder();
  const std::string table("Id\tName\r\n1\tGr\xc3\xbc\xc3\x9f""e\x0b\x1d\r\n2\t\0x\r\n", 24);
  // Eight state files spread over the folders the export carries, including sandbox globals; the
  // export's "8 state files" message counts exactly these.
  const std::vector<std::pair<std::string, std::string>> state = {
      {"shop.db", table},
      {"Items.txt", "no line end"},
      {"Items.hdr", "Id\tName\r"},
      {"ShoppingCarts/17-abc", "cart\tline\r"},
      {"Orders/1001", "order\r"},
      {"Globals/counter", "42"},
      {"SandBoxes/shop/Globals/x", "sandbox global"},
      {"EMailFolder/m1", "To: a@b\r\n\r\nbody"},
  };
  for (const auto& [path, bytes] : state) WriteTestFile(site + "/" + path, bytes);
  // The host's own files and a leftover of an interrupted write stay behind.
  for (const char* host : {"vantix.ini", "version.txt", "CacheSizePrefs", "index.html",
                           "shop.db-tmp", "SandBoxes/shop/SandBoxPrefs"}) {
    // These host-only files and the "-tmp" leftover must not reach the store; the exact file list
    // checked on host2 proves none were copied.
    WriteTestFile(site + "/" + host, "host only");
  }

  CommandOutcome exported =
      RunEngineCommand(site, {"--export-state", "--state-store", conninfo});
  ASSERT_EQ(exported.exitCode, 0) << exported.output;
  EXPECT_NE(exported.output.find("8 state files copied into"), std::string::npos)
      << exported.output;

  // One host names the store on the command line, another in its preferences.
  CommandOutcome imported = RunEngineCommand(host2, {"--import-state", "--state-store", conninfo});
  ASSERT_EQ(imported.exitCode, 0) << imported.output;
  WriteTestFile(host3 + "/vantix.ini", "Preference\tValue\nStateStore\t" + conninfo + "\n");
  // With no --state-store on the command line, host3 takes the store from the StateStore
  // preference in its vantix.ini.
  CommandOutcome byPrefs = RunEngineCommand(host3, {"--import-state"});
  ASSERT_EQ(byPrefs.exitCode, 0) << byPrefs.output;

  std::vector<std::string> expected;
  for (const auto& entry : state) expected.push_back(entry.first);
  std::sort(expected.begin(), expected.end());
  // Only host2's list is compared exactly, because host3 also holds its own vantix.ini.
  EXPECT_EQ(FilesBelow(host2), expected);
  for (const auto& [path, bytes] : state) {
    EXPECT_EQ(ReadTestFile(host2 + "/" + path), bytes) << path;
    EXPECT_EQ(ReadTestFile(host3 + "/" + path), bytes) << path;
  }
  for (const std::string& folder : {site, host2, host3}) fs::remove_all(folder);
}

TEST(StateTransferSqlE2E, UnreachableStoreOrNoneIsAnErrorByName) {
  std::string folder = TempFolder();
  CommandOutcome none = RunEngineCommand(folder, {"--export-state"});
  // A missing store gives exit code 2, the same code as the conflicting flags below, while an
  // unreachable store gives 1.
  EXPECT_EQ(none.exitCode, 2) << none.output;
  EXPECT_NE(none.output.find("no state store"), std::string::npos) << none.output;
  CommandOutcome down = RunEngineCommand(
      folder, {"--import-state", "--state-store", "host=127.0.0.1 port=1 connect_timeout=2"});
  EXPECT_EQ(down.exitCode, 1) << down.output;
  EXPECT_NE(down.output.find("state store unavailable"), std::string::npos) << down.output;
  CommandOutcome both = RunEngineCommand(folder, {"--import-state", "--export-state"});
  EXPECT_EQ(both.exitCode, 2) << both.output;
  fs::remove_all(folder);
}

}  // namespace

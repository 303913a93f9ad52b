/*
 * Tests the sandbox registry loaded from VNTX_Sandbox.db. It covers which rows become entries and
 * with what fields, how pages bind to a sandbox by path prefix or folder, and the defaults and
 * saving of a sandbox's own preferences. It also covers the rewriting of engine sandbox paths, and
 * how preference reads, special database names and file access follow the sandbox bound to the
 * current request.
 */
#include "config/sandbox_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../support/work_folder.h"
#include "base/sandbox_access.h"
#include "config/engine_prefs.h"
#include "config/sandbox_prefs.h"
#include "db/db_cache.h"

namespace fs = std::filesystem;

namespace {

class SandboxRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // engine_ holds the work folder with links resolved, which is the form the entries' folder
    // fields are compared against.
    engine_ = fs::canonical(folder_.Path());
    fs::create_directories("SandBoxes/shop");
    fs::create_directories("SandBoxes/bare");
    WorkFolder::Write("SandBoxes/shop/SandBoxPrefs",
                      "Preference\tValue\nDateFormat\t%d.%m.%Y\nCenturyBreak\t300\n");
    // Of these six rows only shop and bare become entries. bare has no SandBoxPrefs file, and
    // shop's CenturyBreak of 300 lies outside 0..99.
    WorkFolder::Write("VNTX_Sandbox.db",
                      "Name\tPath\tCOMMERCE\tEMAILER\tTRIGGERS\tSTATE\n"
                      "empty\t\t1\t1\t1\tActive\n"
                      "shop\t/srv/web/shop\t1\t1\tT\tactive\n"
                      "../escape\t/srv/web/escape/\t0\t0\t0\t\n"
                      "a/b\t/srv/web/ab/\t0\t0\t0\t\n"
                      "Globals\t/srv/web/globals/\t0\t0\t0\t\n"
                      "bare\t/srv/web/bare/\t0\t0\t0\tsleeping\n");
    registry_.Load();
  }

  WorkFolder folder_;
  std::string engine_;
  SandboxRegistry registry_;
};

}  // namespace

TEST_F(SandboxRegistryTest, RowsBecomeEntriesInTableOrder) {
  std::vector<SandboxEntry> entries = registry_.Entries();
  ASSERT_EQ(entries.size(), 2u) << "the empty path and the names that are no plain folder";
  const SandboxEntry& shop = entries[0];
  EXPECT_STREQ(shop.name, "shop");
  EXPECT_STREQ(shop.root, "SandBoxes/shop/");
  // The row's path has no trailing slash, and the entry adds one.
  EXPECT_STREQ(shop.pathPrefix, "/srv/web/shop/");
  EXPECT_EQ(shop.folder, engine_ + "/SandBoxes/shop/");
  EXPECT_STREQ(shop.relativeFolder, "SandBoxes/shop");
  EXPECT_EQ(shop.globalsFolder, engine_ + "/SandBoxes/Globals/");
  EXPECT_EQ(shop.commerce, 1);
  EXPECT_EQ(shop.mailer, 1);
  EXPECT_EQ(shop.triggers, 0) << "numbers read as %ld: T is 0";
  // A STATE of active gives 1; bare's sleeping, checked below, gives 0.
  EXPECT_EQ(shop.active, 1);
  EXPECT_NE(shop.preferences, nullptr);
  EXPECT_STREQ(entries[1].name, "bare");
  EXPECT_EQ(entries[1].preferences, nullptr) << "no SandBoxPrefs file";
  EXPECT_EQ(entries[1].active, 0);
}

TEST_F(SandboxRegistryTest, PagesBindByPathPrefixOrFolderIgnoringCase) {
  struct Case {
    std::string path;
    const char* sandbox;  // null: unbound
  };
  // Matching ignores case but needs the whole prefix including its slash, so /srv/web/shop and
  // /srv/web/shopping stay unbound. The dropped escape row binds nothing.
  const Case cases[] = {
      {"/srv/web/SHOP/index.tmpl", "shop"},
      {"/srv/web/shop/", "shop"},
      {"/srv/web/shopping/x.tmpl", nullptr},
      {"/srv/web/shop", nullptr},
      {engine_ + "/SandBoxes/shop/page.html", "shop"},
      {"/srv/web/bare/a.html", "bare"},
      {"/srv/web/escape/a.html", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SandboxEntry entry{};
    EXPECT_EQ(registry_.FindByPath(c.path.c_str(), &entry), c.sandbox != nullptr) << c.path;
    EXPECT_STREQ(entry.name, c.sandbox ? c.sandbox : "") << c.path;
  }
  SandboxEntry entry{};
  EXPECT_TRUE(registry_.FindByName("SHOP", &entry));
  EXPECT_FALSE(registry_.FindByName("nobody", &entry));
}

TEST_F(SandboxRegistryTest, SandboxPreferencesGetTheirDefaults) {
  SandboxEntry entry{};
  ASSERT_TRUE(registry_.FindByName("shop", &entry));
  SandboxPrefs& prefs = *entry.preferences;
  EXPECT_STREQ(prefs.Text(PrefText::DateFormat), "%d.%m.%Y");
  EXPECT_STREQ(prefs.Text(PrefText::TimeFormat), "%H:%M:%S");
  EXPECT_EQ(prefs.Number(PrefNumber::MaxFound), 0) << "no sandbox default for MaxFound";
  EXPECT_EQ(prefs.Number(PrefNumber::MaxAppends), 100);
  EXPECT_EQ(prefs.Number(PrefNumber::CenturyBreak), 25) << "300 is outside 0..99";
  EXPECT_EQ(prefs.GetPref("EMailSeconds"), nullptr) << "engine-wide key";
  EXPECT_STREQ(prefs.GetPref("EMailFolder"), "EMailFolder\\");
  // SecureFileMode is not covered and stays engine-wide, as the request test below shows.
  EXPECT_TRUE(SandboxPrefs::Covers(PrefText::DateFormat));
  EXPECT_FALSE(SandboxPrefs::Covers(PrefText::SecureFileMode));
  prefs.SetPref("MaxFound", "7");
  EXPECT_EQ(prefs.Number(PrefNumber::MaxFound), 7);
  // Saving writes the value that was set together with default rows such as ShoppingCartFolder.
  ASSERT_EQ(prefs.SavePrefs(), 0);
  std::string saved = WorkFolder::Read("SandBoxes/shop/SandBoxPrefs");
  EXPECT_NE(saved.find("MaxFound\t7"), std::string::npos);
  EXPECT_NE(saved.find("ShoppingCartFolder\tShoppingCarts/"), std::string::npos);
}

TEST_F(SandboxRegistryTest, UnreadablePreferencesAreNeverReplaced) {
  // A folder stands where the SandBoxPrefs file should be, so it cannot be read as a table.
  fs::create_directories("SandBoxes/odd/SandBoxPrefs/inside");
  WorkFolder::Write("VNTX_Sandbox.db", "Name\tPath\nodd\t/srv/web/odd/\n");
  SandboxRegistry registry;
  registry.Load();
  SandboxEntry entry{};
  ASSERT_TRUE(registry.FindByName("odd", &entry));
  ASSERT_NE(entry.preferences, nullptr);
  EXPECT_STREQ(entry.preferences->Text(PrefText::DateFormat), "%m/%d/%Y");
  EXPECT_NE(entry.preferences->SavePrefs(), 0);
  EXPECT_TRUE(fs::exists("SandBoxes/odd/SandBoxPrefs/inside"));
}

TEST(SandboxRegistry, MissingTableRegistersNothing) {
  WorkFolder folder;
  SandboxRegistry registry;
  registry.Load();
  EXPECT_TRUE(registry.Entries().empty());
  SandboxEntry entry{};
  EXPECT_FALSE(registry.FindByPath("/anything", &entry));
}

TEST(SandboxRegistry, EngineSandboxPathsAreRewrittenToTheRealFolder) {
  WorkFolder folder;
  std::string real = fs::canonical(folder.Path());
  fs::create_directories("install/SandBoxes/shop");
  // RealSandboxPath maps a sandbox path that goes through this link to the same path under
  // install, and returns other paths unchanged.
  fs::create_directory_symlink(real + "/install", "BrightfoldEngine");
  EXPECT_EQ(RealSandboxPath("/www/x.html"), "/www/x.html");
  EXPECT_EQ(RealSandboxPath((real + "/BrightfoldEngine/SandBoxes/shop/a.html").c_str()),
            real + "/install/SandBoxes/shop/a.html");
}

TEST_F(SandboxRegistryTest, PreferenceReadsFollowTheRequestsSandbox) {
  WorkFolder::Write("vantix.ini", "Preference\tValue\nDateFormat\t%Y engine\nUnixUser\troot\n");
  EnginePrefs engine;
  engine.LoadPrefs();
  // From here on, the free accessors and engine GetPref consult the current request's sandbox. The
  // last line removes this so later tests see the plain engine.
  InstallSandboxAwareSettings(&engine);
  RequestData request;
  ASSERT_TRUE(registry_.FindByName("shop", &request.sandbox));
  SetCurrentRequest(&request);
  request.rootMode = 1;  // a page
  EXPECT_STREQ(PrefTextValue(PrefText::DateFormat), "%d.%m.%Y") << "typed reads use the sandbox";
  EXPECT_STREQ(PrefTextValue(PrefText::SecureFileMode), "660") << "an engine-wide key";
  EXPECT_STREQ(engine.GetPref("DateFormat"), "%Y engine") << "by name: root mode uses the engine";
  request.rootMode = 0;  // a sandbox's own thread
  EXPECT_STREQ(engine.GetPref("DateFormat"), "%d.%m.%Y");
  // vantix.ini sets UnixUser but the sandbox has no such row, so the read in the sandbox returns
  // null, not the engine's value.
  EXPECT_EQ(engine.GetPref("UnixUser"), nullptr);
  EXPECT_EQ(engine.GetPref("EMailSeconds"), nullptr) << "engine-wide, never read in a sandbox";
  SetCurrentRequest(nullptr);
  EXPECT_STREQ(PrefTextValue(PrefText::DateFormat), "%Y engine");
  InstallSettingsSource(nullptr);
}

TEST_F(SandboxRegistryTest, SandboxThreadsUseTheSandboxsTablesAndFolders) {
  // BindThreadToSandbox looks names up in the global registry, so that registry is loaded from the
  // fixture's table first.
  TheSandboxRegistry().Load();
  RequestData request;
  ASSERT_TRUE(BindThreadToSandbox("shop", &request));
  EXPECT_FALSE(BindThreadToSandbox("nobody", &request));
  SetCurrentRequest(&request);
  EXPECT_EQ(MapSpecialDatabaseName("Users.db"), "SandBoxes/shop/Users.db");
  EXPECT_EQ(MapSpecialDatabaseName("VNTX_SandboxScripts.db"), "VNTX_SandboxScripts.db");
  // A bound thread may open files inside its sandbox and in SandBoxes/Globals, but not files at
  // the top of the work folder.
  EXPECT_FALSE(CheckFileAccess("outside.txt", false, false));
  EXPECT_TRUE(CheckFileAccess("SandBoxes/Globals/shared.txt", false, false));
  // With rootMode 1 the sandbox mapping is skipped and Users.db stays as given.
  request.rootMode = 1;  // as in a page
  EXPECT_EQ(MapSpecialDatabaseName("Users.db"), "Users.db");
  SetCurrentRequest(nullptr);
}

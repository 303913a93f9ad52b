/*
 * Tests the engine preferences. It covers how the preferences file name and the cache sizes are
 * read from side files, and which defaults are seen before and after loading. It checks how
 * SetPref and GetPref keep the cached typed values in step with the table, and what is written to
 * a fresh or an existing file. It also checks that an unparsable file is left untouched, that the
 * table is the one the database cache hands out, and that readers on other threads only ever see
 * values that were set.
 */
#include "config/engine_prefs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "../support/work_folder.h"
#include "db/db_cache.h"

namespace {

class EnginePrefsTest : public ::testing::Test {
 protected:
  static void WriteFile(const char* name, const std::string& text) {
    WorkFolder::Write(name, text);
  }
  WorkFolder folder_;
};

TEST_F(EnginePrefsTest, PrefsFileNameComesFromVersionFile) {
  // Each case pairs a version.txt body with the expected file name. The marker prefs can sit in
  // any field and the field after it is the name. The last marker found wins, so second.ini beats
  // first.ini.
  struct Case {
    const char* versionTxt;  // null: no file
    const char* expected;
  } cases[] = {
      {nullptr, "vantix.ini"},
      {"platform\tUnix\n", "vantix.ini"},
      {"prefs\tother.ini\n", "other.ini"},
      {"x\tprefs\tfirst.ini\r\nprefs\tsecond.ini\n", "second.ini"},
      {"PREFS\tupper.ini\n", "vantix.ini"},  // the marker is case-sensitive
      {"prefs\n", "vantix.ini"},             // no field after the marker
  };
  // Removing version.txt first keeps one case's file from leaking into the next.
  for (const Case& c : cases) {
    std::filesystem::remove("version.txt");
    if (c.versionTxt) WriteFile("version.txt", c.versionTxt);
    EXPECT_EQ(FindPrefsFileName(nullptr), c.expected) << (c.versionTxt ? c.versionTxt : "none");
  }
}

TEST_F(EnginePrefsTest, CacheSizeFile) {
  // A missing file, an empty value or a key in another case leaves the default of 100, while text
  // that is no number reads as 0.
  struct Case {
    const char* text;  // null: no file
    long databases;
    long templates;
  } cases[] = {
      {nullptr, 100, 100},
      {"DatabasesCacheSize\t250\n", 250, 100},
      {"TemplatesCacheSize\tabc\n", 100, 0},  // text converts to 0
      {"DatabasesCacheSize\t\n", 100, 100},   // empty value
      {"databasescachesize\t7\n", 100, 100},  // keys are case-sensitive
      {"DatabasesCacheSize\t1\tDatabasesCacheSize\t2\nDatabasesCacheSize\t3\n", 2, 100},
  };
  // In the last case the result is 2: a later pair on the same line overrides the earlier one, and
  // the 3 on the next line is not taken.
  for (const Case& c : cases) {
    std::filesystem::remove("CacheSizePrefs");
    if (c.text) WriteFile("CacheSizePrefs", c.text);
    const char* label = c.text ? c.text : "none";
    EXPECT_EQ(ReadCacheSizePref(nullptr, "DatabasesCacheSize"), c.databases) << label;
    EXPECT_EQ(ReadCacheSizePref(nullptr, "TemplatesCacheSize"), c.templates) << label;
  }
}

TEST_F(EnginePrefsTest, DefaultsBeforeAndAfterLoad) {
  // With no EnginePrefs loaded, the free accessors return the built-in defaults.
  EXPECT_STREQ(PrefTextValue(PrefText::DateFormat), "%m/%d/%Y");
  EXPECT_EQ(PrefNumberValue(PrefNumber::SafeWriteDatabase), 1);
  EXPECT_EQ(PrefNumberValue(PrefNumber::CenturyBreak), 25);
  EXPECT_FALSE(AutoCommitIsOn());
  {
    // While a loaded EnginePrefs is alive, gEnginePrefs points at it. Leaving this scope destroys
    // it and resets the global to null.
    EnginePrefs prefs;
    prefs.LoadPrefs();
    EXPECT_EQ(gEnginePrefs, &prefs);
    EXPECT_STREQ(prefs.GetPref("dateformat"), "%m/%d/%Y");
    EXPECT_EQ(prefs.Number(PrefNumber::DisplayError), 1);
    EXPECT_STREQ(prefs.Text(PrefText::AutoCommit), "");  // no default row
    EXPECT_EQ(prefs.GetPref("UnixUser"), nullptr);
  }
  EXPECT_EQ(gEnginePrefs, nullptr);
}

TEST_F(EnginePrefsTest, SetPrefRefreshesOnlyItsKey) {
  EnginePrefs prefs;
  prefs.LoadPrefs();
  prefs.SetPref("ReadDateFormat", "dmy");
  EXPECT_STREQ(prefs.Text(PrefText::ReadDateFormat), "dmy");
  EXPECT_STREQ(prefs.Text(PrefText::DateFormat), "%m/%d/%Y");

  // GetPref finds the row under any case, but 150 lies outside 0..99, so the cached number is the
  // default 25. The value 40 is in range and is taken.
  prefs.SetPref("centurybreak", "150");
  EXPECT_STREQ(prefs.GetPref("CenturyBreak"), "150");
  EXPECT_EQ(prefs.Number(PrefNumber::CenturyBreak), 25);
  prefs.SetPref("CenturyBreak", "40");
  EXPECT_EQ(prefs.Number(PrefNumber::CenturyBreak), 40);

  // x1 is no number and caches 0. MaxFound was never set and keeps its default of 500.
  prefs.SetPref("LogError", "x1");
  EXPECT_EQ(prefs.Number(PrefNumber::LogError), 0);
  EXPECT_EQ(prefs.GetPrefNumber("MaxFound"), 500);

  // A null key or a null value is ignored, and SetPrefDefault does not replace a value that is
  // already present.
  prefs.SetPref(nullptr, "x");
  prefs.SetPref("DateFormat", nullptr);
  EXPECT_STREQ(prefs.Text(PrefText::DateFormat), "%m/%d/%Y");

  prefs.SetPrefDefault("DateFormat", "%d.%m.%Y");
  EXPECT_STREQ(prefs.Text(PrefText::DateFormat), "%m/%d/%Y");
}

TEST_F(EnginePrefsTest, GetPrefCreatesEmptyRowWhenAsked) {
  EnginePrefs prefs;
  prefs.LoadPrefs();
  // Without the second argument a missing key stays null. With true an empty row is added, and
  // later reads find it under any case.
  EXPECT_EQ(prefs.GetPref("SQLLibraryPath"), nullptr);
  EXPECT_STREQ(prefs.GetPref("SQLLibraryPath", true), "");
  EXPECT_STREQ(prefs.GetPref("sqllibrarypath"), "");
}

}  // namespace

namespace {

std::string ReadFile(const char* name) { return WorkFolder::Read(name); }

TEST_F(EnginePrefsTest, FreshFolderGetsHeaderThenDefaultsInTableOrder) {
  EnginePrefs prefs;
  prefs.LoadPrefs();
  EXPECT_EQ(ReadFile("vantix.ini"), "Preference\tValue\n");
  EXPECT_EQ(std::filesystem::status("vantix.ini").permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0660));
  // The saved rows are separated by carriage returns and the defaults follow their table order,
  // starting with SynchThreads. CenturyBreak has a cached default but no default row, so it is not
  // written.
  ASSERT_EQ(prefs.SavePrefs(), 0);
  std::string text = ReadFile("vantix.ini");
  EXPECT_EQ(
      text.rfind("Preference\tValue\rSynchThreads\t0\rInsecureTextVars\t0\rRequireComment\tT\r", 0),
      0u)
      << text;
  EXPECT_NE(text.find("\rMathUseDateFormat\t0\r"), std::string::npos);
  EXPECT_LT(text.find("CacheTemplates\tF"), text.find("TimeFormat\t%H:%M:%S"));
  EXPECT_EQ(text.find("CenturyBreak"), std::string::npos);  // keys without defaults
}

// The table sits in the database cache like any other: a flush writes the
// defaults when nobody uses it, and the next use loads it again.
TEST_F(EnginePrefsTest, FlushWritesTheTableWhenUnused) {
  EnginePrefs prefs;
  prefs.LoadPrefs();
  ASSERT_EQ(ReadFile("vantix.ini"), "Preference\tValue\n");
  // The file held only the header, yet the flush writes SynchThreads, because the default rows
  // that LoadPrefs added in memory go out with the table.
  FlushAllDatabases();
  EXPECT_NE(ReadFile("vantix.ini").find("\rSynchThreads\t0\r"), std::string::npos);
  prefs.SetPref("Flushed", "yes");
  EXPECT_STREQ(prefs.GetPref("flushed"), "yes");
  FlushAllDatabases();
  EXPECT_NE(ReadFile("vantix.ini").find("\rFlushed\tyes"), std::string::npos);
}

TEST_F(EnginePrefsTest, ExistingFileValuesWinOverDefaults) {
  WriteFile("version.txt", "prefs\tsite.ini\n");
  WriteFile("site.ini",
            "Preference\tValue\ndateformat\t%d.%m.%Y\nDebugLevel\t2\nUnixUser\tnobody\n");
  EnginePrefs prefs;
  prefs.LoadPrefs();
  EXPECT_STREQ(prefs.FileName(), "site.ini");
  // The row spelt dateformat fills DateFormat, because keys match ignoring case.
  EXPECT_STREQ(prefs.Text(PrefText::DateFormat), "%d.%m.%Y");
  EXPECT_EQ(prefs.Number(PrefNumber::DebugLevel), 2);
  EXPECT_STREQ(prefs.GetPref("unixuser"), "nobody");
  EXPECT_FALSE(std::filesystem::exists("vantix.ini"));
  prefs.SetPref("DebugLevel", "0");
  ASSERT_EQ(prefs.SavePrefs(), 0);
  std::string text = ReadFile("site.ini");
  EXPECT_NE(text.find("DebugLevel\t0"), std::string::npos) << text;
  EXPECT_NE(text.find("dateformat\t%d.%m.%Y"), std::string::npos) << text;  // spelling kept
}

TEST_F(EnginePrefsTest, UnreadableFileIsNeverLost) {
  // A merge-format file with a broken record cannot be parsed as a table.
  const std::string broken = "Preference,Value\n\"a\",\"b\"\n\"c\"\n";
  WriteFile("vantix.ini", broken);
  EnginePrefs prefs;
  // Loading still gives the defaults and SetPref changes them in memory, but the file on disk
  // keeps its broken text.
  prefs.LoadPrefs();
  EXPECT_STREQ(prefs.Text(PrefText::DateFormat), "%m/%d/%Y");
  prefs.SetPref("DateFormat", "%Y");
  EXPECT_STREQ(prefs.Text(PrefText::DateFormat), "%Y");
  EXPECT_NE(prefs.SavePrefs(), 0);  // reported as not saved
  EXPECT_EQ(ReadFile("vantix.ini"), broken);
}

}  // namespace

namespace {

TEST_F(EnginePrefsTest, TheTableIsTheOneDatabaseTagsOpen) {
  EnginePrefs prefs;
  prefs.LoadPrefs();
  {
    DBLocker locker(DatabaseCache());
    // Although the path names another folder, it opens the same preferences table, as the GetPref
    // read after this block shows.
    FileTable* table =
        OpenDatabaseByPath(locker, "Some/Folder/vantix.ini", RwLock::kWrite, nullptr);
    ASSERT_NE(table, nullptr);
    const char* row[] = {"SQLLibraryPath", "/usr/lib/libodbc.so.2"};
    table->AppendRecord(row);
  }
  EXPECT_STREQ(prefs.GetPref("sqllibrarypath"), "/usr/lib/libodbc.so.2");
  prefs.SetPref("UnixUser", "www-data");
  DBLocker locker(DatabaseCache());
  FileTable* table = OpenDatabaseByPath(locker, "vantix.ini", RwLock::kRead, nullptr);
  ASSERT_NE(table, nullptr);
  const char* user = nullptr;
  // Lookup searches the Preference column for UnixUser and stores that row's Value in user; a
  // result of 0 or more means the row was found.
  EXPECT_GE(table->Lookup("Preference", "UnixUser", "Value", &user, false), 0);
  EXPECT_STREQ(user, "www-data");
}

}  // namespace

namespace {

// Mail and trigger threads read preferences while a request changes them:
// every text a reader got stays readable and is one of the values set.
TEST_F(EnginePrefsTest, ReadsOnOtherThreadsSurviveChanges) {
  EnginePrefs prefs;
  prefs.LoadPrefs();
  const std::string formats[] = {"%m/%d/%Y", "%d.%m.%Y", "%Y-%m-%d %A"};
  std::atomic<bool> stop{false};
  std::atomic<int> wrongReads{0};
  // Each reader checks the cached typed value and the by-name value against the three formats. It
  // also checks that MaxFound never drops below 500 while the writer flips it between 500 and 900.
  auto read = [&] {
    while (!stop) {
      const char* cached = PrefTextValue(PrefText::DateFormat);
      const char* direct = prefs.GetPref("DateFormat");
      for (const char* text : {cached, direct}) {
        if (std::find(std::begin(formats), std::end(formats), text) == std::end(formats)) {
          ++wrongReads;
        }
      }
      if (PrefNumberValue(PrefNumber::MaxFound) < 500) ++wrongReads;
    }
  };
  std::thread a(read), b(read);
  // The last round, i = 299, sets formats[2], and because 299 is odd it sets MaxFound to 500; the
  // final checks expect exactly these values.
  for (int i = 0; i < 300; ++i) {
    prefs.SetPref("DateFormat", formats[i % 3].c_str());
    prefs.SetPref("MaxFound", i % 2 ? "500" : "900");
  }
  stop = true;
  a.join();
  b.join();
  EXPECT_EQ(wrongReads, 0);
  EXPECT_STREQ(PrefTextValue(PrefText::DateFormat), formats[299 % 3].c_str());
  EXPECT_EQ(PrefNumberValue(PrefNumber::MaxFound), 500);
}

}  // namespace

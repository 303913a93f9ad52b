#include "config/sandbox_prefs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../support/work_folder.h"
#include "base/request_data.h"
#include "config/engine_prefs.h"
#include "db/db_cache.h"
#include "db/table.h"

namespace {

constexpr const char* kPrefsPath = "SandBoxes/shop/SandBoxPrefs";

class SandboxPrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories("SandBoxes/shop");
    WorkFolder::Write(kPrefsPath, "Preference\tValue\nDateFormat\t%d.%m.%Y\nMaxFound\t7\n");
    prefs_.LoadPrefs();
  }

  WorkFolder folder_;
  SandboxPrefs prefs_{kPrefsPath};
};

// A text handed out stays readable after its key changes: callers on other
// threads may still hold it.
TEST_F(SandboxPrefsTest, TextsHandedOutSurviveChanges) {
  const char* cached = prefs_.Text(PrefText::DateFormat);
  const char* byName = prefs_.GetPref("RequireComment");  // read from the table
  prefs_.SetPref("DateFormat", "%Y-%m-%d");
  prefs_.SetPref("RequireComment", "F");
  prefs_.LoadPrefs();
  EXPECT_STREQ(cached, "%d.%m.%Y");
  EXPECT_STREQ(byName, "T");
  EXPECT_STREQ(prefs_.Text(PrefText::DateFormat), "%Y-%m-%d");
  EXPECT_STREQ(prefs_.GetPref("requirecomment"), "F");
}

TEST_F(SandboxPrefsTest, CenturyBreakRows) {
  const struct {
    const char* row;
    long cached;
  } cases[] = {
      {"40", 40}, {"0", 0}, {"99", 99}, {"150", 25}, {"-3", 25}, {"", 25}, {"x", 0},
  };
  EXPECT_EQ(prefs_.Number(PrefNumber::CenturyBreak), 25) << "no row";
  for (const auto& c : cases) {
    prefs_.SetPref("CenturyBreak", c.row);
    EXPECT_EQ(prefs_.Number(PrefNumber::CenturyBreak), c.cached) << "'" << c.row << "'";
    EXPECT_STREQ(prefs_.GetPref("CenturyBreak"), c.row);
  }
}

// A reload reads every cached key anew from the table, which templates may
// have edited through the database tags; keys whose row is gone fall back.
TEST_F(SandboxPrefsTest, ReloadReadsTheTableAsTemplatesLeftIt) {
  prefs_.SetPref("CenturyBreak", "40");
  {
    DBLocker locker(DatabaseCache());
    FileTable* table = OpenDatabaseByPath(locker, kPrefsPath, RwLock::kWrite, nullptr);
    ASSERT_NE(table, nullptr);
    for (int64_t row = 0; row < table->NumRecords(); ++row) {
      std::string key = table->GetCell(row, 0);
      if (key == "DateFormat") table->SetCell(row, 1, "%d/%m");
      if (key == "CenturyBreak") table->SetCell(row, 0, "Renamed");
    }
  }
  EXPECT_STREQ(prefs_.Text(PrefText::DateFormat), "%d.%m.%Y") << "cached until reloaded";
  prefs_.LoadPrefs();
  EXPECT_STREQ(prefs_.Text(PrefText::DateFormat), "%d/%m");
  EXPECT_EQ(prefs_.Number(PrefNumber::CenturyBreak), 25);
  EXPECT_EQ(prefs_.Number(PrefNumber::MaxFound), 7);
  EXPECT_EQ(prefs_.Number(PrefNumber::MaxAppends), 100);
}

// Serving threads read a sandbox's preferences (cached, by name and through
// the typed accessors of their request) while another thread changes and
// reloads them: every read is one of the values set, never a torn or freed one.
TEST_F(SandboxPrefsTest, ReadsOnServingThreadsSurviveChangesAndReloads) {
  EnginePrefs engine;
  engine.LoadPrefs();
  InstallSandboxAwareSettings(&engine);
  const std::string formats[] = {"%d.%m.%Y", "%m/%d/%Y", "%Y-%m-%d %A"};
  auto known = [&](const char* text) {
    return text && std::find(std::begin(formats), std::end(formats), text) != std::end(formats);
  };
  std::atomic<bool> stop{false};
  std::atomic<int> wrongReads{0};
  auto serve = [&] {
    RequestData request;
    request.rootMode = 1;  // a page
    request.sandbox.preferences = &prefs_;
    SetCurrentRequest(&request);
    while (!stop) {
      const char* typed = PrefTextValue(PrefText::DateFormat);
      const char* cached = prefs_.Text(PrefText::DateFormat);
      const char* byName = prefs_.GetPref("DateFormat");
      if (!known(typed) || !known(cached) || !known(byName)) ++wrongReads;
      long found = PrefNumberValue(PrefNumber::MaxFound);
      if (found != 7 && found != 9) ++wrongReads;
      const char* comment = prefs_.GetPref("RequireComment");
      if (!comment || (std::string(comment) != "T" && std::string(comment) != "F")) ++wrongReads;
    }
    SetCurrentRequest(nullptr);
  };
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) readers.emplace_back(serve);
  for (int i = 0; i < 300; ++i) {
    prefs_.SetPref("DateFormat", formats[i % 3].c_str());
    prefs_.SetPref("MaxFound", i % 2 ? "7" : "9");
    prefs_.SetPref("RequireComment", i % 2 ? "T" : "F");
    if (i % 50 == 0) prefs_.LoadPrefs();
  }
  stop = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(wrongReads, 0);
  EXPECT_STREQ(prefs_.Text(PrefText::DateFormat), formats[299 % 3].c_str());
  EXPECT_EQ(prefs_.Number(PrefNumber::MaxFound), 7);
  InstallSettingsSource(nullptr);
}

}  // namespace

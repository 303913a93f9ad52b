/*
 * Gives each test a fresh temporary folder, removed again at TearDown, with helpers to write, read
 * and test for files in it by name. It also installs the table write settings the tests choose,
 * through a settings source function. SetUp starts with auto-commit off and safe write on, and
 * UseSettings can switch both mid-test.
 */
#include "db_test_folder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

// Kept global because the settings source is a plain function returning the settings by value.
static TableWriteSettings gTestSettings;

static TableWriteSettings TestSettings() { return gTestSettings; }

void DBTestFolder::SetUp() {
  char tmpl[] = "/tmp/vantix-db-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  folder_ = tmpl;
  UseSettings(false, true);
}

void DBTestFolder::TearDown() {
  // Detaches the source before the folder goes, so later tables stop reading this fixture's
  // settings.
  SetTableSettingsSource(nullptr);
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void DBTestFolder::WriteFile(const std::string& name, const std::string& bytes) const {
  std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string DBTestFolder::ReadFile(const std::string& name) const {
  std::ifstream in(PathOf(name), std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

bool DBTestFolder::Exists(const std::string& name) const {
  struct stat st;
  // lstat, so a symbolic link counts as existing even when its target does not.
  return ::lstat(PathOf(name).c_str(), &st) == 0;
}

void DBTestFolder::UseSettings(bool autoCommit, bool safeWrite) {
  gTestSettings = TableWriteSettings{};
  gTestSettings.autoCommit = autoCommit;
  gTestSettings.safeWrite = safeWrite;
  SetTableSettingsSource(&TestSettings);
}

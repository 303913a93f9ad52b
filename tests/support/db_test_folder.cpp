/*
 * Gives each database test a private folder under /tmp, made in SetUp and removed with its content
 * in TearDown, with file helpers that resolve names inside it. Table write settings come from a
 * file-level copy that UseSettings overwrites and registers through SetTableSettingsSource, and
 * TearDown clears that registration.
 */
#include "../support/db_test_folder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "../support/work_folder.h"

static TableWriteSettings gTestSettings;

// Returns a copy, so a table gets whatever UseSettings last stored.
static TableWriteSettings TestSettings() { return gTestSettings; }

void DBTestFolder::SetUp() {
  char tmpl[] = "/tmp/vantix-db-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  folder_ = tmpl;
  // Defaults for every test: autoCommit off, safeWrite on.
  UseSettings(false, true);
}

void DBTestFolder::TearDown() {
  SetTableSettingsSource(nullptr);
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of TearDown.
  std::filesystem::remove_all(folder_, ignored);
}

void DBTestFolder::WriteFile(const std::string& name, const std::string& bytes) const {
  WorkFolder::Write(PathOf(name).c_str(), bytes);
}

std::string DBTestFolder::ReadFile(const std::string& name) const {
  return WorkFolder::Read(PathOf(name).c_str());
}

bool DBTestFolder::Exists(const std::string& name) const {
  struct stat st;
  // lstat does not follow links, so a dangling symlink counts as existing.
  return ::lstat(PathOf(name).c_str(), &st) == 0;
}

void DBTestFolder::UseSettings(bool autoCommit, bool safeWrite) {
  gTestSettings = TableWriteSettings{};
  gTestSettings.autoCommit = autoCommit;
  gTestSettings.safeWrite = safeWrite;
  SetTableSettingsSource(&TestSettings);
}

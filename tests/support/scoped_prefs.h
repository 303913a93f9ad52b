// Test helper: runs a test in a fresh, empty working folder with loaded
// preferences that the test may change.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "../support/work_folder.h"
#include "config/engine_prefs.h"

class ScopedPrefs {
 public:
  ScopedPrefs() { prefs_.LoadPrefs(); }
  ScopedPrefs(const ScopedPrefs&) = delete;
  ScopedPrefs& operator=(const ScopedPrefs&) = delete;

  void Set(const char* name, const char* value) { prefs_.SetPref(name, value); }
  const std::filesystem::path& Folder() const { return folder_.Path(); }

  // Writes `text` to `name` inside the folder (making its folders) and
  // returns its full path.
  std::string WriteFile(const std::string& name, const std::string& text) const {
    std::filesystem::path path = Folder() / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path.string();
  }

 private:
  WorkFolder folder_;   // the current folder while the test runs
  EnginePrefs prefs_;  // published as gEnginePrefs while alive
};

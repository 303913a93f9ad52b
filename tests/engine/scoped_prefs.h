// Test helper: runs a test in a fresh, empty working folder with loaded
// preferences that the test may change.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "config/engine_prefs.h"

class ScopedPrefs {
 public:
  ScopedPrefs() {
    char pattern[] = "/tmp/vantix-test-XXXXXX";
    folder_ = mkdtemp(pattern);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
    prefs_.LoadPrefs();
  }
  ~ScopedPrefs() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }
  ScopedPrefs(const ScopedPrefs&) = delete;
  ScopedPrefs& operator=(const ScopedPrefs&) = delete;

  void Set(const char* name, const char* value) { prefs_.SetPref(name, value); }
  const std::filesystem::path& Folder() const { return folder_; }

  // Writes `text` to `name` inside the folder and returns its full path.
  std::string WriteFile(const std::string& name, const std::string& text) const {
    std::filesystem::path path = folder_ / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path.string();
  }

 private:
  std::filesystem::path folder_;    // the temporary working folder
  std::filesystem::path previous_;  // working folder before the test
  CEnginePrefs prefs_;              // published as gEnginePrefs while alive
};

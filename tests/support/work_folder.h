// Runs a test inside a fresh, empty working folder (the engine reads its
// settings files from the current folder) and removes it afterwards, once
// the caches have let go of what the test loaded from it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "db/db_cache.h"
#include "engine/template_cache.h"

class WorkFolder {
 public:
  WorkFolder() {
    char pattern[] = "/tmp/vantix-work-XXXXXX";
    folder_ = mkdtemp(pattern);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
  }
  ~WorkFolder() {
    FlushCaches();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  static void Write(const char* name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }
  static std::string Read(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::filesystem::path& Path() const { return folder_; }

  // Closes every unused cached table (writing its changes) and template, so
  // that nothing is written into a folder after it is gone.
  static void FlushCaches() {
    DatabaseCache().FlushAll();
    TheTemplateCache().FlushAll();
  }

 private:
  std::filesystem::path folder_;    // the temporary folder
  std::filesystem::path previous_;  // the folder to return to
};

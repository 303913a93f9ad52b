// The folder backend: the state files are the working folder's own files,
// written as the engine has always written them, and locks are in-process.
// A file's version is derived from its inode, size and change times, so any
// write by any program gives a new version; it needs no bookkeeping of its
// own and survives restarts. Replace compares and swaps under an in-process
// lock of the path. Folders a file needs are made (mode 0777 less the umask),
// since in a shared store folders exist only through their files.
#pragma once

#include "store/state_store.h"

class FolderStore : public StateStore {
 public:
  // `root` is the folder paths are relative to ("" or "." for the current).
  explicit FolderStore(std::string root = std::string());

  const char* Kind() const override { return "folder"; }
  bool Shared() const override { return false; }
  StoreResult Read(const std::string& path, StoredFile* file) override;
  StoreResult Replace(const std::string& path, std::string_view bytes, uint64_t expected,
                      uint64_t* version) override;
  StoreResult Append(const std::string& path, std::string_view bytes, std::string_view endFirst,
                     uint64_t* version) override;
  StoreResult Rename(const std::string& from, const std::string& to) override;
  StoreResult Remove(const std::string& path) override;
  StoreResult List(const std::string& folder, std::vector<std::string>* names) override;
  StoreResult ListAll(const std::string& folder, std::vector<std::string>* paths) override;
  StoreResult Versions(const std::vector<std::string>& paths,
                       std::vector<uint64_t>* versions) override;

  // The version of the file at `fullPath` as this backend reports it; 0 when
  // it is missing.
  static uint64_t VersionOf(const std::string& fullPath);

 private:
  std::string Full(const std::string& path) const;

  std::string root_;  // with a trailing "/", or empty for the current folder
};

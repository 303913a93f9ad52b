/*
 * Keeps state files as ordinary files under a root folder, each versioned by a hash of its device,
 * inode, size and modification and change times. Replace and Append hold an in-process mutex
 * chosen by full path, so another thread's write to the same path never slips between their check
 * and their write. Rename refuses to overwrite, with a link-and-unlink path where the flag is
 * unsupported. The listing calls read directories directly and sort what they find.
 */
#include "store/folder_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <mutex>

#include "base/file_ops.h"
#include "base/settings.h"

namespace {

uint64_t Mix(uint64_t hash, uint64_t value) {
  hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
  return hash;
}

uint64_t VersionOfStat(const struct stat& st) {
  uint64_t v = 0;
  for (uint64_t part : {uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size),
                        uint64_t(st.st_mtim.tv_sec), uint64_t(st.st_mtim.tv_nsec),
                        uint64_t(st.st_ctim.tv_sec), uint64_t(st.st_ctim.tv_nsec)}) {
    v = Mix(v, part);
  }
  // 0 means a missing file and kAnyVersion is the wildcard Replace accepts, so a hash landing on
  // either becomes 1; an existing regular file never reports either value.
  return v == 0 || v == kAnyVersion ? 1 : v;
}

// Compare-and-swap and append-with-check take one of these by the path's
// hash, so two threads never interleave between the check and the write.
std::mutex& PathMutex(const std::string& path) {
  // Paths whose hashes share a remainder modulo 64 share a mutex; that only serializes unrelated
  // paths and never lets one path's check and write overlap.
  static std::mutex stripes[64];
  return stripes[std::hash<std::string>{}(path) % 64];
}

// Makes the folders above `full` (a file path) that are missing.
void MakeParents(const std::string& full) {
  std::string::size_type slash = full.rfind('/');
  // For "a/b/c.txt" slash is 3 and "a/b" is made; a path with no slash, or only a leading one,
  // makes nothing.
  if (slash != std::string::npos && slash > 0) CreateFolders(full.substr(0, slash), 0777);
}

StoreResult FromErrno() { return errno == ENOENT ? StoreResult::kNotFound : StoreResult::kFailed; }

bool ReadFd(int fd, std::string* out) {
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    // A read interrupted by a signal is retried; the loop ends only at end of file or on a real
    // error.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(chunk, static_cast<std::size_t>(n));
  }
}

}  // namespace

FolderStore::FolderStore(std::string root) : root_(std::move(root)) {
  // "." becomes empty so Full returns the relative path unchanged, and "data" becomes "data/".
  if (root_ == ".") root_.clear();
  if (!root_.empty() && root_.back() != '/') root_ += '/';
}

std::string FolderStore::Full(const std::string& path) const { return root_ + path; }

uint64_t FolderStore::VersionOf(const std::string& fullPath) {
  struct stat st;
  // A folder or other non-regular file counts as missing, version 0.
  if (::stat(fullPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return VersionOfStat(st);
}

StoreResult FolderStore::Read(const std::string& path, StoredFile* file) {
  file->bytes.clear();
  file->version = 0;
  // O_NONBLOCK keeps an open of a FIFO from waiting for a writer before fstat turns it away.
  int fd = ::open(Full(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return FromErrno();
  struct stat st;
  // The version comes from the same descriptor the bytes were read from; a non-regular file or a
  // read error after a successful open yields kNotFound with empty bytes.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadFd(fd, &file->bytes);
  if (ok) file->version = VersionOfStat(st);
  ::close(fd);
  if (!ok) file->bytes.clear();
  return ok ? StoreResult::kOk : StoreResult::kNotFound;
}

StoreResult FolderStore::Replace(const std::string& path, std::string_view bytes,
                                 uint64_t expected, uint64_t* version) {
  std::string full = Full(path);
  std::lock_guard<std::mutex> hold(PathMutex(full));
  struct stat st;
  bool exists = ::stat(full.c_str(), &st) == 0;
  // A missing file has version 0, so expected 0 means create only if absent: expected 0 with the
  // file present returns kVersionChanged.
  uint64_t current = exists && S_ISREG(st.st_mode) ? VersionOfStat(st) : 0;
  if (expected != kAnyVersion && expected != current) return StoreResult::kVersionChanged;
  // A file keeps its permissions; a new one gets the engine's file mode.
  mode_t mode = exists ? (st.st_mode & 07777) : static_cast<mode_t>(SecureFileMode());
  AtomicFile out;
  // A failed open is taken as missing parent folders; they are made and the open is tried once
  // more.
  if (!out.Open(full, mode)) {
    MakeParents(full);
    if (!out.Open(full, mode)) return StoreResult::kFailed;
  }
  out.Write(bytes.data(), bytes.size());
  if (!out.Commit()) return StoreResult::kFailed;
  if (version) *version = VersionOf(full);
  return StoreResult::kOk;
}

StoreResult FolderStore::Append(const std::string& path, std::string_view bytes,
                                std::string_view endFirst, uint64_t* version) {
  std::string full = Full(path);
  std::lock_guard<std::mutex> hold(PathMutex(full));
  std::string data;
  if (!endFirst.empty()) {
    int fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    char last = '\n';
    // last starts as a newline, so a missing or empty file gets no separator; a file ending "abc"
    // with endFirst "\n" gets "\n" before the bytes.
    if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size > 0 &&
        ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\r' && last != '\n') {
      data.assign(endFirst);
    }
    if (fd >= 0) ::close(fd);
  }
  data.append(bytes);
  mode_t mode = static_cast<mode_t>(SecureFileMode());
  if (!AppendToFileAtOnce(full, data.data(), data.size(), mode, false)) {
    MakeParents(full);
    if (!AppendToFileAtOnce(full, data.data(), data.size(), mode, false)) {
      return StoreResult::kFailed;
    }
  }
  if (version) *version = VersionOf(full);
  return StoreResult::kOk;
}

StoreResult FolderStore::Rename(const std::string& from, const std::string& to) {
  std::string source = Full(from), target = Full(to);
  MakeParents(target);
  // RENAME_NOREPLACE makes the existence check and the move one step.
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return StoreResult::kOk;
  }
  if (errno == EEXIST) return StoreResult::kExists;
  // EINVAL or ENOSYS say the flag or the call is not supported; any other errno is reported as it
  // stands.
  if (errno != EINVAL && errno != ENOSYS) return FromErrno();
  // A file system without the flag: a hard link refuses an existing target.
  if (::link(source.c_str(), target.c_str()) != 0) {
    return errno == EEXIST ? StoreResult::kExists : FromErrno();
  }
  // The source name is removed only after the link has made the target.
  return ::unlink(source.c_str()) == 0 ? StoreResult::kOk : StoreResult::kFailed;
}

StoreResult FolderStore::Remove(const std::string& path) {
  return ::unlink(Full(path).c_str()) == 0 ? StoreResult::kOk : FromErrno();
}

namespace {

// Lists `folder` (a full path); files into `files`, subfolders into `folders`.
bool ListFolder(const std::string& folder, std::vector<std::string>* files,
                std::vector<std::string>* folders) {
  // `folder` must be empty or end in '/', since entry names are joined to it directly; empty means
  // the current folder.
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return false;
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // lstat does not follow links, so symbolic links count as neither files nor folders; an entry
    // gone since readdir is skipped.
    if (::lstat((folder + name).c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode)) files->push_back(name);
    if (S_ISDIR(st.st_mode) && folders) folders->push_back(name);
  }
  ::closedir(dir);
  return true;
}

std::string WithSlash(const std::string& folder) {
  return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

}  // namespace

StoreResult FolderStore::List(const std::string& folder, std::vector<std::string>* names) {
  names->clear();
  if (!ListFolder(Full(WithSlash(folder)), names, nullptr)) {
    return errno == ENOENT ? StoreResult::kOk : StoreResult::kFailed;
  }
  std::sort(names->begin(), names->end());
  return StoreResult::kOk;
}

StoreResult FolderStore::ListAll(const std::string& folder, std::vector<std::string>* paths) {
  paths->clear();
  // A stack of folders relative to the root, each ending in '/', so results are store paths such
  // as "a/b/c".
  std::vector<std::string> pending{WithSlash(folder)};
  bool first = true;
  while (!pending.empty()) {
    std::string at = pending.back();
    pending.pop_back();
    std::vector<std::string> files, folders;
    if (!ListFolder(Full(at), &files, &folders)) {
      // Only the starting folder's failure is reported, and a missing one lists as empty; an
      // unreadable subfolder is skipped.
      if (first) return errno == ENOENT ? StoreResult::kOk : StoreResult::kFailed;
      continue;
    }
    first = false;
    for (const std::string& name : files) paths->push_back(at + name);
    for (const std::string& name : folders) pending.push_back(at + name + "/");
  }
  std::sort(paths->begin(), paths->end());
  return StoreResult::kOk;
}

StoreResult FolderStore::Versions(const std::vector<std::string>& paths,
                                  std::vector<uint64_t>* versions) {
  versions->clear();
  // A missing path gets 0; the call itself reports kOk every time.
  for (const std::string& path : paths) versions->push_back(VersionOf(Full(path)));
  return StoreResult::kOk;
}

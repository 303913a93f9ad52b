/*
 * Implements the file tags' operations on raw POSIX calls. AtomicFile writes to a uniquely named
 * hidden temporary file beside its target and renames it into place on Commit; CopyRegularFile and
 * MoveRegularFile build on it. CopyFolderTree walks trees through CopyTree. DeleteTree removes
 * them through the mutually recursive DeleteAt and EmptyFolder, which work on directory
 * descriptors. Appends go through one O_APPEND write, and CutOffShortAppend removes a partial
 * tail.
 */
#include "base/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kBlock = 65536;

// A name for a temporary file beside `target` that no other thread or
// process uses at the same time.
std::string TempNameFor(const std::string& target) {
  // The pid separates processes and the atomic counter separates threads; for example "/d/a.txt"
  // in pid 42 with counter 7 gives "/d/.a.txt.tmp42.7".
  static std::atomic<unsigned long> counter{0};
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".tmp%ld.%lu", static_cast<long>(getpid()),
                counter.fetch_add(1));
  std::size_t cut = target.find_last_of('/');
  std::string folder = cut == std::string::npos ? "" : target.substr(0, cut + 1);
  std::string name = cut == std::string::npos ? target : target.substr(cut + 1);
  return folder + "." + name + suffix;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t done = write(fd, p, size);
    if (done < 0 && errno == EINTR) continue;
    // A zero-byte write counts as a failure, so the loop cannot spin forever.
    if (done <= 0) return false;
    p += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

// Copies the rest of `in` into `out`, in the kernel when it can.
bool CopyDescriptor(int in, int out) {
  for (;;) {
    // Null offsets make the call use and advance both file offsets, so the read/write fallback
    // resumes where the kernel copy stopped.
    ssize_t done = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (done == 0) return true;
    if (done > 0) continue;
    if (errno == EINTR) continue;
    // These errors mean the kernel copy is unavailable for this pair of files; any other error is
    // final.
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    break;
  }
  char buffer[kBlock];
  for (;;) {
    ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!WriteAll(out, buffer, static_cast<std::size_t>(got))) return false;
  }
}

bool DeleteAt(int dirFd, const char* name);

// Empties the open folder `fd` (closed here).
bool EmptyFolder(int fd) {
  // On success the DIR owns fd, and closedir below closes it.
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return false;
  }
  bool ok = true;
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    // The call comes first, so every entry is tried even after a failure.
    ok = DeleteAt(dirfd(dir), e->d_name) && ok;
  }
  closedir(dir);
  return ok;
}

bool DeleteAt(int dirFd, const char* name) {
  struct stat st;
  // Because links are not followed, a link is unlinked itself, never its target.
  if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return unlinkat(dirFd, name, 0) == 0;
  int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool emptied = EmptyFolder(fd);
  // A folder that could not be emptied makes the removal fail as well.
  return unlinkat(dirFd, name, AT_REMOVEDIR) == 0 && emptied;
}

bool CopyTree(const std::string& from, const std::string& to) {
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) {
    char target[4096];
    // readlink does not terminate the text, hence the byte kept for the terminator.
    ssize_t n = readlink(from.c_str(), target, sizeof target - 1);
    if (n < 0) return false;
    target[n] = '\0';
    unlink(to.c_str());
    return symlink(target, to.c_str()) == 0;
  }
  if (S_ISREG(st.st_mode)) return CopyRegularFile(from, to);
  if (!S_ISDIR(st.st_mode)) return true;  // devices, fifos and sockets are not copied
  if (mkdir(to.c_str(), st.st_mode & 07777) != 0 && errno != EEXIST) return false;
  DIR* dir = opendir(from.c_str());
  if (!dir) return false;
  bool ok = true;
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    ok = CopyTree(from + "/" + e->d_name, to + "/" + e->d_name) && ok;
  }
  closedir(dir);
  return ok;
}

// For example, "a//" gives "a", while "///" keeps "/".
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::Open(const std::string& target, mode_t mode) {
  Discard();
  target_ = target;
  temp_ = TempNameFor(target);
  failed_ = false;
  // O_EXCL fails instead of reusing a file that already has the temporary name.
  fd_ = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd_ < 0) return false;
  // The umask must not leave the file narrower or wider than asked.
  if (fchmod(fd_, mode) != 0) {
    Discard();
    return false;
  }
  return true;
}

void AtomicFile::Write(const void* data, std::size_t size) {
  if (fd_ < 0 || failed_) return;
  if (!WriteAll(fd_, data, size)) failed_ = true;
}

bool AtomicFile::Commit() {
  if (fd_ < 0) return false;
  int fd = fd_;
  // Cleared first, so Discard from the destructor cannot close the descriptor a second time.
  fd_ = -1;
  bool ok = !failed_ && close(fd) == 0;
  if (failed_) close(fd);
  if (ok && rename(temp_.c_str(), target_.c_str()) == 0) {
    temp_.clear();
    return true;
  }
  unlink(temp_.c_str());
  temp_.clear();
  return false;
}

void AtomicFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
}

// A full disk can take only the start of an append; another writer's line
// after it is left alone.
void CutOffShortAppend(int fd, ssize_t written) {
  // Example: a 100-byte file that took 30 of 50 bytes ends at 130. While its size is still 130 it
  // is cut back to 100; otherwise another append followed and nothing changes.
  off_t end = lseek(fd, 0, SEEK_CUR);
  struct stat st;
  if (end >= written && fstat(fd, &st) == 0 && st.st_size == end)
    (void)!ftruncate(fd, end - written);
}

bool AppendToFileAtOnce(const std::string& path, const void* data, std::size_t size,
                        mode_t createMode, bool setMode) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, createMode);
  if (fd < 0) return false;
  bool ok = !setMode || fchmod(fd, createMode) == 0;
  // One write call: appends from several threads never interleave.
  ssize_t written = ok && size > 0 ? write(fd, data, size) : 0;
  // An empty append performs no write and succeeds once the file opened.
  ok = ok && written == static_cast<ssize_t>(size);
  if (written > 0 && !ok) {
    CutOffShortAppend(fd, written);
    errno = ENOSPC;  // what a short write to a file means
  }
  return close(fd) == 0 && ok;
}

// stat follows links, so a link and its target count as the same file.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool CopyRegularFile(const std::string& from, const std::string& to) {
  // O_NONBLOCK keeps the open of a fifo from blocking before the regular-file check.
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return false;
  struct stat st;
  bool ok = fstat(in, &st) == 0 && S_ISREG(st.st_mode) && !SameFile(from, to);
  AtomicFile out;
  // Only the permission bits are carried over, so set-id and sticky bits are dropped.
  ok = ok && out.Open(to, st.st_mode & 0777) && CopyDescriptor(in, out.Descriptor());
  close(in);
  return ok && out.Commit();
}

bool MoveRegularFile(const std::string& from, const std::string& to) {
  if (SameFile(from, to)) return false;
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EXDEV) return false;
  // When the unlink fails, the copy stays and the result is false.
  return CopyRegularFile(from, to) && unlink(from.c_str()) == 0;
}

bool CopyFolderTree(const std::string& fromPath, const std::string& toPath) {
  std::string from = WithoutTrailingSlash(fromPath);
  std::string to = WithoutTrailingSlash(toPath);
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) return false;
  struct stat dest;
  // For example, copying "/a/b/" into an existing folder "/c" targets "/c/b".
  if (stat(to.c_str(), &dest) == 0 && S_ISDIR(dest.st_mode)) {
    std::size_t cut = from.find_last_of('/');
    to += "/" + (cut == std::string::npos ? from : from.substr(cut + 1));
  }
  // A copy into its own source would never end.
  if (to == from || to.compare(0, from.size() + 1, from + "/") == 0) return false;
  // The test above refuses "/a/b" into "/a/b/x" yet allows "/a/bc", because of the slash appended
  // to from.
  return CopyTree(from, to);
}

bool DeleteTree(const std::string& path) {
  std::string clean = WithoutTrailingSlash(path);
  std::size_t cut = clean.find_last_of('/');
  // For example, "/x" splits into "/" and "x", and a bare "x" into "." and "x"; "/" alone leaves
  // an empty name and is refused.
  std::string folder = cut == std::string::npos ? "." : (cut == 0 ? "/" : clean.substr(0, cut));
  std::string name = cut == std::string::npos ? clean : clean.substr(cut + 1);
  if (name.empty() || name == "." || name == "..") return false;
  int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return false;
  bool ok = DeleteAt(dirFd, name.c_str());
  close(dirFd);
  return ok;
}

bool CreateFolders(const std::string& path, mode_t mode) {
  std::string clean = WithoutTrailingSlash(path);
  if (clean.empty()) return false;
  // Starting at 1 skips the empty prefix of an absolute path; "/a/b" creates "/a" then "/a/b".
  for (std::size_t at = 1; at <= clean.size(); ++at) {
    if (at != clean.size() && clean[at] != '/') continue;
    std::string part = clean.substr(0, at);
    if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  // The final check catches a non-folder that made mkdir report EEXIST.
  return stat(clean.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  // With RENAME_NOREPLACE the kernel reports EEXIST when to exists.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A hard link is created only when the name is free.
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  // The source name is dropped after the link, leaving the file only under to.
  unlink(from.c_str());
  return 0;
}

#include "db/safe_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "db/file_sink.h"

static const char kOriginalSuffix[] = "-oRiGiNaL-";
static constexpr int kMaxLinkDepth = 40;

static bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::string FinalTarget(const char* path) {
  std::string current = path;
  for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
    char link[PATH_MAX];
    ssize_t n = ::readlink(current.c_str(), link, sizeof link - 1);
    if (n < 0) break;
    link[n] = '\0';
    if (link[0] == '/') {
      current = link;
    } else {
      std::string::size_type slash = current.rfind('/');
      current = (slash == std::string::npos ? "" : current.substr(0, slash + 1)) + link;
    }
  }
  return current;
}

static std::string FolderOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes renames and creations in the folder durable.
static void SyncFolder(const std::string& path) {
  int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool SyncFile(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// "-tmp", else the first free of "-tmp1".."-tmp9", else "-tmp" again after
// deleting it.
static std::string ChooseTempName(const std::string& target) {
  std::string base = target + "-tmp";
  if (!Exists(base)) return base;
  for (int i = 1; i <= 9; ++i) {
    std::string name = base + std::to_string(i);
    if (!Exists(name)) return name;
  }
  ::unlink(base.c_str());
  return base;
}

// Writes and syncs the content, then closes `fd`; false when any step failed.
static bool WriteAndClose(int fd, unsigned mode, const FileContent& content) {
  ::fchmod(fd, static_cast<mode_t>(mode));
  FileSink sink(fd);
  content(sink);
  bool written = sink.Flush() && SyncFile(fd);
  return ::close(fd) == 0 && written;
}

static int OpenForWrite(const std::string& path, unsigned mode) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
}

// Keeps the old file as "-oRiGiNaL-" while the temporary file is renamed into
// place. A hard link keeps the table itself present throughout, so no reader
// or crash ever finds it missing; where links are not supported the old file
// is renamed aside instead, and the loader puts it back after a crash.
static int ReplaceWithTemp(const std::string& target, const std::string& temp) {
  std::string original = target + kOriginalSuffix;
  SyncFolder(target);
  ::unlink(original.c_str());  // left by an interrupted write; the table is newer
  bool linked = ::link(target.c_str(), original.c_str()) == 0;
  bool movedAside = false;
  if (!linked && errno != ENOENT) {
    movedAside = ::rename(target.c_str(), original.c_str()) == 0;
    if (!movedAside && errno != ENOENT) return -1;
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    if (movedAside) ::rename(original.c_str(), target.c_str());
    if (linked) ::unlink(original.c_str());
    return -1;
  }
  SyncFolder(target);
  return linked || movedAside ? ::unlink(original.c_str()) : 0;
}

static int WriteThroughTemp(const std::string& target, const std::string& temp, int fd,
                            unsigned mode, const FileContent& content) {
  if (!WriteAndClose(fd, mode, content)) {
    ::unlink(temp.c_str());
    return -1;
  }
  return ReplaceWithTemp(target, temp);
}

int WriteWholeFile(const char* path, bool safe, unsigned mode, const FileContent& content) {
  std::string target = FinalTarget(path);
  if (safe) {
    std::string temp = ChooseTempName(target);
    int fd = OpenForWrite(temp, mode);
    if (fd >= 0) return WriteThroughTemp(target, temp, fd, mode, content);
  }
  int fd = OpenForWrite(target, mode);
  if (fd < 0) return -1;
  return WriteAndClose(fd, mode, content) ? 0 : -1;
}

void RecoverInterruptedWrite(const char* path) {
  std::string target = FinalTarget(path);
  if (Exists(target)) return;
  std::string original = target + kOriginalSuffix;
  if (Exists(original) && ::rename(original.c_str(), target.c_str()) == 0) SyncFolder(target);
}

// The file a safe write's temporary name stands for; empty when `name` is not one.
static std::string TempTarget(const std::string& name) {
  std::size_t at = name.rfind("-tmp");
  if (at == std::string::npos || at == 0) return "";
  std::string end = name.substr(at + 4);
  if (!end.empty() && (end.size() > 1 || end[0] < '1' || end[0] > '9')) return "";
  return name.substr(0, at);
}

std::vector<std::string> SweepInterruptedWrites(const std::string& folder) {
  std::vector<std::string> done;
  std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return done;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) names.emplace_back(e->d_name);
  ::closedir(dir);
  const std::size_t suffix = std::strlen(kOriginalSuffix);
  for (const std::string& name : names) {
    std::string path = prefix + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (name.size() > suffix && name.compare(name.size() - suffix, suffix, kOriginalSuffix) == 0) {
      std::string target = path.substr(0, path.size() - suffix);
      RecoverInterruptedWrite(target.c_str());
      if (!Exists(path)) {
        done.push_back(target + " was put back from " + path + ", left by an interrupted write");
      } else if (::unlink(path.c_str()) == 0) {
        done.push_back(path + ", the earlier copy of an interrupted write, was removed");
      }
    } else if (!TempTarget(name).empty() && Exists(prefix + TempTarget(name)) &&
               ::unlink(path.c_str()) == 0) {
      done.push_back(path + ", the temporary file of an interrupted write, was removed");
    }
  }
  return done;
}

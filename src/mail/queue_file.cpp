/*
 * Writes messages into the queue folder under unique names and reads the keep-a-copy flags back
 * from those names. It also clears half-written files that another process left. WriteQueueFile
 * builds the whole text first. It then claims a fresh name with an exclusive create, writes the
 * text, and only then renames the file to the "done" name that the delivery side lists.
 */
#include "mail/queue_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "base/file_ops.h"

namespace {

// Numbers the queue files of this process. The process id between the
// seconds and the number keeps an engine restarted within the same second
// from choosing the names of messages its predecessor left in the queue.
std::atomic<unsigned long> gQueueCounter{0};

void AppendHeaderText(std::string* out, std::string_view text) {
  for (char c : text)
    if (c != '\r' && c != '\n') out->push_back(c);
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

char FlagAt(std::string_view name, std::size_t fromEnd) {
  // The flags sit just before "done": in "...TFdone", six from the end is the success flag 'T' and
  // five from the end is the failure flag 'F'. A shorter name reads as 'F'.
  return name.size() >= fromEnd ? name[name.size() - fromEnd] : 'F';
}

}  // namespace

std::string WriteQueueFile(const std::string& folder, const MailHeaders& headers,
                           std::string_view body, bool saveOnSuccess, bool saveOnFail,
                           unsigned mode) {
  std::string text;
  for (const auto& [name, value] : headers) {
    AppendHeaderText(&text, name);
    text += ": ";
    AppendHeaderText(&text, value);
    text += '\n';
  }
  text += '\n';
  text.append(body);

  std::string name;
  int fd = -1;
  // Up to 100 names are tried. A name whose "done" file exists is skipped, and one already taken
  // (EEXIST) is retried with the next counter value. Any other open failure gives up at once.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "%lu%07ld%lu%c%c",
                  static_cast<unsigned long>(std::time(nullptr)), static_cast<long>(getpid()),
                  ++gQueueCounter, saveOnSuccess ? 'T' : 'F', saveOnFail ? 'T' : 'F');
    name = buffer;
    struct stat st;
    if (lstat((folder + name + "done").c_str(), &st) == 0) continue;
    fd = open((folder + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) return "";
  }
  if (fd < 0) return "";
  std::string path = folder + name;
  // fchmod sets `mode` exactly, since the mode given to open is reduced by the umask. A failed
  // close also counts as a failed write.
  bool written = WriteAll(fd, text) && fchmod(fd, mode) == 0;
  written = close(fd) == 0 && written;
  // Never over a finished message: that one would be lost unsent.
  if (written && RenameNoReplace(path, path + "done") == 0) return name + "done";
  unlink(path.c_str());
  return "";
}

bool QueueNameIsDone(std::string_view name) {
  if (name.size() < 4) return false;
  std::string_view end = name.substr(name.size() - 4);
  static const char kDone[] = "done";
  for (int i = 0; i < 4; ++i)
    if ((end[i] | 0x20) != kDone[i]) return false;
  return true;
}

bool QueueNameSavesOnSuccess(std::string_view name) { return FlagAt(name, 6) == 'T'; }
bool QueueNameSavesOnFail(std::string_view name) { return FlagAt(name, 5) == 'T'; }

std::vector<std::string> RemoveUnfinishedQueueFiles(const std::string& folder) {
  std::vector<std::string> removed;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return removed;
  char own[16];
  std::snprintf(own, sizeof own, "%07ld", static_cast<long>(getpid()));
  while (dirent* e = readdir(dir)) {
    std::string_view name(e->d_name);
    // Keeps only names of at least twelve characters that are digits except for the last two, that
    // end in 'T' or 'F', and that are not finished.
    if (name.size() < 12 || name.find_first_not_of("0123456789") < name.size() - 2 ||
        QueueNameIsDone(name) || (name.back() != 'T' && name.back() != 'F'))
      continue;
    // This process's own pages may be writing theirs right now.
    if (name.substr(10, 7) == own) continue;
    // The own-process test compares the seven characters after the first ten with this process id
    // padded to seven digits, which lines up with names whose seconds have ten digits. Only
    // regular files are removed, checked without following links.
    struct stat st;
    if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    if (unlinkat(dirfd(dir), e->d_name, 0) == 0) removed.emplace_back(name);
  }
  closedir(dir);
  return removed;
}

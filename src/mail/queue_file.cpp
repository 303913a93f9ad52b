#include "mail/queue_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>

namespace {

// Numbers the queue files of this process; with the exclusive create two
// processes writing in the same second never share a name either.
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
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%lu%lu%c%c",
                  static_cast<unsigned long>(std::time(nullptr)), ++gQueueCounter,
                  saveOnSuccess ? 'T' : 'F', saveOnFail ? 'T' : 'F');
    name = buffer;
    fd = open((folder + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) return "";
  }
  if (fd < 0) return "";
  std::string path = folder + name;
  bool written = WriteAll(fd, text) && fchmod(fd, mode) == 0;
  written = close(fd) == 0 && written;
  if (written && rename(path.c_str(), (path + "done").c_str()) == 0) return name + "done";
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

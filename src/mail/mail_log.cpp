#include "mail/mail_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/file_ops.h"
#include "base/system_log.h"
#include "expr/date_value.h"
#include "expr/time_value.h"

namespace {

std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return text;
}

// A lost line is told to the system log, once for each kind of failure
// until a line is written again, so a full disk does not flood it.
enum LogFault { kOpenFault, kWriteFault, kFaultKinds };
std::atomic<bool> gFaultTold[kFaultKinds];

void TellLostLine(LogFault fault, const std::string& path, int error) {
  if (gFaultTold[fault].exchange(true)) return;
  std::string message = std::string(fault == kOpenFault ? "The mail log could not be opened"
                                                        : "The mail log could not be written") +
                        ", its lines are lost: " + path + ": " + std::strerror(error);
  SystemLog(message.c_str());
}

}  // namespace

void WriteMailLog(const MailLogSettings& log, const char* message, const std::string& detail,
                  int number, const std::string& fileName) {
  std::string line = DateValue::Today().Format(log.dateFormat.c_str()) + '\t' +
                     TimeValue::Now().Format(log.timeFormat.c_str()) + '\t' + message + '\t' +
                     OneLine(detail) + '\t' + std::to_string(number) + '\t' + OneLine(fileName) +
                     '\n';
  std::string path = log.folder + "Email Log.txt";
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, log.mode);
  if (fd < 0 && errno == ENOENT && mkdir(log.folder.c_str(), 0770) == 0)
    fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, log.mode);
  if (fd < 0) return TellLostLine(kOpenFault, path, errno);
  // One write per line: O_APPEND keeps lines of several writers whole.
  ssize_t written = write(fd, line.data(), line.size());
  int error = written < 0 ? errno : ENOSPC;  // a short write: the disk is full
  if (written > 0 && written != static_cast<ssize_t>(line.size())) CutOffShortAppend(fd, written);
  if (close(fd) != 0 && written == static_cast<ssize_t>(line.size())) {
    written = -1;
    error = errno;
  }
  if (written != static_cast<ssize_t>(line.size())) return TellLostLine(kWriteFault, path, error);
  gFaultTold[kOpenFault] = false;
  gFaultTold[kWriteFault] = false;
}

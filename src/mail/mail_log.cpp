#include "mail/mail_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "expr/date_value.h"
#include "expr/time_value.h"

namespace {

std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return text;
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
  if (fd < 0) return;
  // One write per line: O_APPEND keeps lines of several writers whole.
  (void)!write(fd, line.data(), line.size());
  close(fd);
}

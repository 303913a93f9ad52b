/*
 * Delivers queued messages one per call and remembers, between calls, which ones wait after a
 * temporary failure. DeliverNext reads the clock once. PickNext lists the folder for the first
 * finished regular file that is neither stuck nor waiting, and Deliver reads, parses and sends it.
 * The outcome leads either to Postpone, which stores a later attempt time in retries_, or to
 * Finish, which moves or deletes the file. retries_, stuck_ and listing_ last only as long as the
 * MailQueue object.
 */
#include "mail/mail_queue.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "mail/mail_message.h"
#include "mail/queue_file.h"

namespace {

constexpr long kLongestWait = 3600;

bool IsRegularFile(const std::string& folder, const dirent* entry) {
  // When the directory entry gives no type, stat follows the path, and any symbolic link, to
  // decide.
  if (entry->d_type == DT_REG) return true;
  if (entry->d_type != DT_UNKNOWN) return false;
  struct stat st;
  return stat((folder + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whole file and its modification time; false when it cannot be read.
bool ReadQueueFile(const std::string& path, std::string* text, std::time_t* modified) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0;
  if (ok) {
    *modified = st.st_mtime;
    // Reads exactly the size that fstat reported; a read returning 0 or an error before that makes
    // the whole read fail.
    text->resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (ok && done < text->size()) {
      ssize_t n = read(fd, text->data() + done, text->size() - done);
      ok = n > 0;
      if (ok) done += static_cast<std::size_t>(n);
    }
  }
  close(fd);
  return ok;
}

const char* LogMessageFor(int result) {
  if (result == kSmtpSent) return "Mail successfully sent";
  if (result == kSmtpServerUnknown) return "POP Server could not be found";
  // 150 is also what ParseQueueText reports for a message without recipients.
  if (result == 150 || result == 550) return "Bad or unknown recipient/sender";
  return "General email error";
}

// Moves `name` from the queue into `folder`, creating that folder when it
// is missing.
bool MoveInto(const std::string& queue, const std::string& folder, const std::string& name) {
  std::string from = queue + name, to = folder + name;
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  // The folder is made only after the first rename fails; if it already exists, mkdir fails and so
  // does the move.
  if (mkdir(folder.c_str(), 0770) != 0) return false;
  return rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

bool MailQueue::DeliverNext(const MailQueueSettings& settings) {
  std::time_t now = std::time(nullptr);
  std::string name = PickNext(settings, now);
  if (name.empty()) return false;
  Deliver(settings, name, now);
  return true;
}

std::string MailQueue::PickNext(const MailQueueSettings& settings, std::time_t now) {
  DIR* folder = opendir(settings.queueFolder.c_str());
  if (!folder) return "";
  std::string picked;
  ++listing_;
  while (const dirent* entry = readdir(folder)) {
    std::string_view name = entry->d_name;
    if (!QueueNameIsDone(name) || !IsRegularFile(settings.queueFolder, entry)) continue;
    std::string key(name);
    if (stuck_.count(key)) continue;
    auto retry = retries_.find(key);
    if (retry == retries_.end() || retry->second.notBefore <= now) {
      picked = std::move(key);
      break;
    }
    // Stamping each waiting file with this listing's number lets the clean-up below keep only
    // entries whose file is still present.
    retry->second.listing = listing_;
  }
  closedir(folder);
  // After a whole listing, forget messages that left the folder meanwhile.
  if (picked.empty())
    std::erase_if(retries_, [this](const auto& r) { return r.second.listing != listing_; });
  // The clean-up runs only when the listing was read to its end; after an early pick, unstamped
  // entries cannot be told apart from removed ones.
  return picked;
}

void MailQueue::Deliver(const MailQueueSettings& settings, const std::string& name,
                         std::time_t now) {
  std::string text;
  std::time_t modified = now;
  if (!ReadQueueFile(settings.queueFolder + name, &text, &modified)) {
    retries_.erase(name);  // gone, or taken away meanwhile
    return;
  }
  MailMessage message = ParseQueueText(text);
  if (message.formatError != 0) {
    WriteMailLog(settings.log, "Bad emailFile format ", "", message.formatError, name);
    Finish(settings, name, false, now);
    return;
  }
  bool auth = settings.smtp.auth && !settings.smtp.user.empty();
  WriteMailLog(settings.log, auth ? "Sending Message Using Auth To: " : "Sending Message To: ",
               message.recipients, 0, "");
  std::string detail;
  int result = SendSmtp(settings.smtp, message.from, message.recipients, message.text, &detail);
  if (result == kSmtpServerUnknown) detail = settings.smtp.server;
  if (result == kSmtpSent) detail.clear();
  WriteMailLog(settings.log, LogMessageFor(result), detail, result, name);
  if (SmtpResultIsTemporary(result)) {
    // Age counts from the file's modification time. A message older than maxAgeSeconds gets the
    // extra log line and is finished as failed.
    if (now - modified <= settings.maxAgeSeconds) {
      Postpone(settings, name, now);
      return;
    }
    WriteMailLog(settings.log, "General email error", "gave up: message too old", result, name);
  }
  Finish(settings, name, result == kSmtpSent, now);
}

void MailQueue::Postpone(const MailQueueSettings& settings, const std::string& name,
                         std::time_t now) {
  Retry& retry = retries_[name];
  long wait = std::max(settings.retrySeconds, 0L);
  // Example with retrySeconds 10: attempts 0 waits 10 and attempts 3 waits 80. From attempts 9 on,
  // the doubling stops at 5120 and the wait is cut to 3600. Stopping at the limit keeps the
  // product from overflowing; a wait of 0 makes the message due on the next pass.
  for (int i = 0; i < retry.attempts && wait < kLongestWait; ++i) wait *= 2;
  retry.notBefore = now + std::min(wait, kLongestWait);
  ++retry.attempts;
}

void MailQueue::Finish(const MailQueueSettings& settings, const std::string& name, bool sent,
                       std::time_t now) {
  bool keep = sent ? QueueNameSavesOnSuccess(name) : QueueNameSavesOnFail(name);
  const std::string& folder = sent ? settings.completedFolder : settings.problemFolder;
  if (keep && MoveInto(settings.queueFolder, folder, name)) {
    retries_.erase(name);
    return;
  }
  // Reached when a kept message could not be moved. An unsent one stays queued; a sent one falls
  // through and is deleted.
  if (keep && !sent) {
    // A message that was not delivered is never deleted: it stays in the
    // queue under its name and is tried again, later each time, so that the
    // other messages still go.
    std::string detail =
        std::string("cannot move the message to the problem folder: ") + std::strerror(errno);
    WriteMailLog(settings.log, "General email error", detail, 0, name);
    Postpone(settings, name, now);
    return;
  }
  retries_.erase(name);
  if (unlink((settings.queueFolder + name).c_str()) == 0) return;
  // Neither moved nor removed: never send it again, and say so.
  stuck_.insert(name);
  WriteMailLog(settings.log, "General email error", "cannot move or remove the queue file", 0,
               name);
}

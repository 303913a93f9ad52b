#include "frontend/slow_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <thread>

#include "base/settings.h"
#include "frontend/log_masking.h"
#include "frontend/page_slots.h"

namespace {

constexpr auto kWatchInterval = std::chrono::milliseconds(250);

std::mutex gWatchLock;  // guards the three below
std::condition_variable gWatchWake;
bool gWatchStopping = false;
std::thread gWatchThread;

// The line of byte `offset` in the file at `path`, counted from its start
// (only when an entry is written; the page records the offset alone); 0 when
// the file cannot be read.
long LineAt(const std::string& path, std::int64_t offset) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  long line = 1;
  char buffer[8192];
  while (offset > 0 && in) {
    in.read(buffer, std::min<std::int64_t>(offset, sizeof buffer));
    std::streamsize got = in.gcount();
    if (got <= 0) break;
    line += static_cast<long>(std::count(buffer, buffer + got, '\n'));
    offset -= got;
  }
  return line;
}

std::string LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof text, "%d-%b-%Y %H:%M:%S", &local);
  return text;
}

// Appends one entry with a single write, so the watch's and a page's entries
// never interleave. A new log gets the engine's secure file mode.
void Append(const std::string& entry) {
  int fd = ::open(kSlowLogName, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, SecureFileMode());
  if (fd < 0) return;
  if (::write(fd, entry.data(), entry.size()) < 0) {
    // Nothing to tell: the log is the only place this would go.
  }
  ::close(fd);
}

void WatchOnce() {
  long limit = PrefNumberValue(PrefNumber::SlowPageSeconds);
  if (limit <= 0) return;
  for (const ThreadRecord& record : ReadThreadRecords()) {
    if (!record.busy || record.page.seconds <= static_cast<double>(limit)) continue;
    if (!ClaimSlowReport(record.thread, record.pageNumber)) continue;
    std::vector<TagFrame> chain = ReadTagChain(record.thread);
    Append(SlowPageEntry(true, record.thread, record.page.templatePath, record.page.uri,
                         record.page.seconds, limit, chain));
  }
}

void Watch() {
  std::unique_lock<std::mutex> lock(gWatchLock);
  while (!gWatchStopping) {
    gWatchWake.wait_for(lock, kWatchInterval);
    if (gWatchStopping) break;
    lock.unlock();
    WatchOnce();
    lock.lock();
  }
}

}  // namespace

std::string SlowPageEntry(bool running, int thread, const std::string& templatePath,
                          const std::string& uri, double seconds, long limit,
                          const std::vector<TagFrame>& chain) {
  char head[160];
  std::snprintf(head, sizeof head, "[%s] page %s %.3f s (SlowPageSeconds %ld)",
                LocalNow().c_str(), running ? "still running after" : "ended after", seconds,
                limit);
  std::string entry = head;
  if (thread >= 0) entry += ", thread " + std::to_string(thread);
  entry += "\nurl: " + MaskPasswordParameters(uri.c_str()) + "\ntemplate: " + templatePath + "\n";
  entry += running ? "tags now (innermost first):\n" : "tags at the limit (innermost first):\n";
  // A frame inside a parameter text stands where the tag it belongs to stands.
  std::vector<std::string> where(chain.size());
  std::string file;
  long line = 0;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    if (chain[i].offset >= 0) {
      file = chain[i].templatePath;
      line = LineAt(file, chain[i].offset);
    }
    where[i] = file.empty() ? "?" : file + ":" + std::to_string(line);
  }
  for (std::size_t i = chain.size(); i-- > 0;) {
    entry += "  " + chain[i].tag + " " + where[i] + "\n";
  }
  if (chain.empty()) entry += "  (none)\n";
  return entry + "\n";
}

void LogEndedSlowPage(const char* templatePath, const char* uri, double seconds, long limit) {
  static const std::vector<TagFrame> kNone;
  const std::vector<TagFrame>& chain = tTagChain ? tTagChain->Captured() : kNone;
  Append(SlowPageEntry(false, -1, templatePath ? templatePath : "", uri ? uri : "", seconds, limit,
                       chain));
}

void StartSlowPageWatch() {
  std::lock_guard<std::mutex> lock(gWatchLock);
  if (gWatchThread.joinable()) return;
  gWatchStopping = false;
  gWatchThread = std::thread(Watch);
}

void StopSlowPageWatch() {
  std::thread ending;
  {
    std::lock_guard<std::mutex> lock(gWatchLock);
    gWatchStopping = true;
    ending = std::move(gWatchThread);
  }
  gWatchWake.notify_all();
  if (ending.joinable()) ending.join();
}

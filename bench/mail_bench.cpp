// The mail queue: writing a queue file with a 10 KB body beside a plain
// create, write and rename of the same bytes, and looking for the next
// message in a queue folder of 10,000 files that all wait for a retry.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "mail/mail_queue.h"
#include "mail/queue_file.h"

namespace {

std::string TempFolder(const char* name) {
  std::string folder = std::string("/tmp/vantix-") + name + "-" + std::to_string(getpid()) + "/";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

void BM_QueueFile10KB(benchmark::State& state) {
  std::string folder = TempFolder("mail-bench");
  std::string body(10240, 'b');
  for (auto _ : state) {
    std::string name =
        WriteQueueFile(folder, {{"to", "a@x.org"}, {"subject", "s"}}, body, true, true, 0660);
    state.PauseTiming();
    std::remove((folder + name).c_str());
    state.ResumeTiming();
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_QueueFile10KB);

void BM_PlainCreateWriteRename10KB(benchmark::State& state) {
  std::string folder = TempFolder("mail-bench-plain");
  std::string text = "to: a@x.org\nsubject: s\n\n" + std::string(10240, 'b');
  for (auto _ : state) {
    std::string path = folder + "message";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0660);
    benchmark::DoNotOptimize(write(fd, text.data(), text.size()));
    close(fd);
    std::rename(path.c_str(), (path + "done").c_str());
    state.PauseTiming();
    std::remove((path + "done").c_str());
    state.ResumeTiming();
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PlainCreateWriteRename10KB);

void BM_PickFromQueueOf10000(benchmark::State& state) {
  std::string folder = TempFolder("mail-bench-queue");
  for (int i = 0; i < 10000; ++i)
    WriteQueueFile(folder, {{"to", "a@x.org"}}, "body", false, false, 0660);
  // A mail server that refuses connections: every message is tried once and
  // then waits, so each timed pass lists the whole folder and picks none.
  MailQueueSettings settings;
  settings.queueFolder = folder;
  settings.log.folder = folder + "log-";
  settings.smtp.server = "127.0.0.1";
  settings.smtp.port = 1;
  settings.retrySeconds = 3600;
  MailQueue queue;
  while (queue.DeliverNext(settings)) {
  }
  for (auto _ : state) benchmark::DoNotOptimize(queue.DeliverNext(settings));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PickFromQueueOf10000)->Unit(benchmark::kMillisecond);

}  // namespace

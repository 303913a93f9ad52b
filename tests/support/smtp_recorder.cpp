/*
 * Runs the Python SMTP receiver as a child process and reads back what it stored. The constructor
 * forks and execs python3 with the port, a fresh temporary folder and the extra options, then
 * polls for a "ready" file that the script makes in that folder. Messages parses the ".mail" files
 * in the same folder, and the destructor ends the child and deletes the folder.
 */
#include "smtp_recorder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

SmtpRecorder::SmtpRecorder(const std::vector<std::string>& extra, int port) {
  char pattern[] = "/tmp/vantix-smtp-XXXXXX";
  folder_ = mkdtemp(pattern);
  port_ = port ? port : FreeLocalPort();
  std::vector<std::string> args = {"/usr/bin/python3", VANTIX_TEST_DATA "/support/smtp_recorder.py",
                                   std::to_string(port_), folder_};
  args.insert(args.end(), extra.begin(), extra.end());
  pid_ = fork();
  // In the child, execv returns only on failure; _exit(127) then ends the child without running
  // the parent's atexit handlers.
  if (pid_ == 0) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  bool ended = false;  // it failed to start
  // Polls every 20 ms, at most 500 times (about 10 s), and stops early once waitpid reaps a child
  // that exited before becoming ready.
  for (int i = 0; i < 500 && !ended && !std::filesystem::exists(folder_ + "/ready"); ++i) {
    ended = waitpid(pid_, nullptr, WNOHANG) == pid_;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (std::filesystem::exists(folder_ + "/ready")) return;
  // A child already reaped must not be waited for again; one still running is killed and then
  // reaped.
  if (!ended) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::filesystem::remove_all(folder_);
  throw std::runtime_error("the SMTP receiver did not start");
}

SmtpRecorder::~SmtpRecorder() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  std::filesystem::remove_all(folder_);
}

std::vector<RecordedMail> SmtpRecorder::Messages() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_))
    if (entry.path().extension() == ".mail") names.push_back(entry.path().string());
  // Messages are reported in file name order.
  std::sort(names.begin(), names.end());
  std::vector<RecordedMail> out;
  for (const std::string& name : names) {
    std::ifstream in(name, std::ios::binary);
    RecordedMail m;
    std::string key;
    std::size_t length;
    // Each record is a key, its byte length, one separator byte, exactly that many value bytes and
    // one closing byte, so values may hold spaces and newlines; unknown keys are skipped.
    while (in >> key >> length) {
      in.get();
      std::string value(length, '\0');
      in.read(value.data(), static_cast<std::streamsize>(length));
      in.get();
      if (key == "from") m.from = value;
      if (key == "to") {
        std::stringstream list(value);
        // "to" is a comma-separated list, so "a@x,b@y" gives two entries.
        for (std::string a; std::getline(list, a, ',');) m.to.push_back(a);
      }
      if (key == "data") m.data = value;
      if (key == "tls") m.tls = value == "T";
      if (key == "login") m.login = value;
      if (key == "helo") m.helo = value;
    }
    out.push_back(m);
  }
  return out;
}

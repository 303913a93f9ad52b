// The real engine binary started the way a web server starts a FastCGI
// responder: a listening UNIX socket on descriptor 0, the working folder as
// its current folder. Each instance owns a fresh temporary folder holding
// "engine/" (the working folder, filled from the project's data/ folder,
// with a "vantix.ini" naming the test account, see WithEngineAccount) and
// "site/" (the document root); both are removed at the end. The engine's own
// error output goes to a file there (ErrorOutput): how the process ended
// includes any sanitizer report in it.
#pragma once

#include <sys/types.h>

#include <string>

class EngineProcess {
 public:
  EngineProcess();
  // Stops the engine (SIGTERM, then SIGKILL) unless Stop was called, fails
  // the running test unless it then ends cleanly (kCleanEnd), and removes
  // the folder.
  ~EngineProcess();
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  // Starts the binary; returns false (with Error()) when that fails.
  bool Start();
  // Sends SIGTERM unless the process has ended already and waits for the
  // exit; returns how the process ended (kCleanEnd when it exited with
  // status 0 and its error output holds no sanitizer report).
  std::string Stop();
  // True while the process runs; otherwise `how` describes its end.
  bool Running(std::string* how);
  // Waits up to `timeoutMs` for the process to end on its own.
  bool WaitForExit(int timeoutMs, std::string* how);

  bool started() const { return pid_ > 0; }
  const std::string& root() const { return root_; }            // temporary folder
  std::string engineDir() const { return root_ + "/engine"; }  // working folder
  std::string siteDir() const { return root_ + "/site"; }      // document root
  std::string socketPath() const { return root_ + "/engine.sock"; }
  const std::string& Error() const { return error_; }
  // The engine's own error output (its stderr), the last 16 KB of it.
  std::string ErrorOutput() const;

 private:
  std::string End() const;               // how the ended process ended
  std::string WholeErrorOutput() const;  // all of ErrorOutput

  std::string root_;    // temporary folder
  std::string error_;   // why Start failed
  pid_t pid_ = -1;      // engine process, -1 when none
  int exitStatus_ = 0;  // wait status once the process has ended
  bool exited_ = false;
};

// The preferences text `prefs` with a row naming the account the tests run
// under as the engine's account (UnixUser) added when it names none, so the
// engine neither stops for a missing account nor switches to one that cannot
// write the temporary folder.
std::string WithEngineAccount(const std::string& prefs);

// Describes a wait status: "exited with status N" or "killed by signal N".
std::string DescribeExit(int status);

// How an engine stopped with SIGTERM ends when all is well.
inline constexpr const char* kCleanEnd = "exited with status 0";

// The threads that run beside the request loop: the engine's mail thread,
// which delivers its mail queue, and its trigger thread, which fires the due
// rows of "Triggers.db"; and for every registered sandbox that has its own
// preferences, a mail thread over the sandbox's queue and a trigger thread
// over the sandbox's "Triggers.db", each bound to its sandbox.
//
// BackgroundThreads owns the threads it starts and is safe to call from any
// thread (one internal lock). A sandbox thread copies its registry entry and
// settings again every `refreshTicks`, ends when its sandbox is no longer
// registered, and passes over its work while the sandbox's EMAILER or
// TRIGGERS switch is off.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/stop_signal.h"

class BackgroundThreads {
 public:
  // A tick is a sixtieth of a second: 1800 is half a minute.
  static constexpr std::int64_t kRefreshTicks = 1800;

  explicit BackgroundThreads(std::int64_t refreshTicks = kRefreshTicks)
      : refreshTicks_(refreshTicks) {}
  // Stops and joins every thread.
  ~BackgroundThreads();
  BackgroundThreads(const BackgroundThreads&) = delete;
  BackgroundThreads& operator=(const BackgroundThreads&) = delete;

  // The engine's mail thread and one per sandbox of the registry; later
  // calls start nothing.
  void StartMailThreads();
  // The engine's trigger thread and one per sandbox; later calls start
  // nothing.
  void StartTriggerThreads();
  // After the registry loaded again: starts the threads of sandboxes that
  // have none running (registered since the last start, or back after they
  // were gone), for the kinds already started, and wakes the others to copy
  // their entry again, so that those whose sandbox is gone end now.
  void StartSandboxThreads();
  // Sandbox threads alive (mail and triggers counted apart).
  int SandboxThreadsRunning();
  // Wakes every thread, waits for it to finish what it is doing (bounded by
  // the mail and trigger time-outs) and ends it; nothing starts afterwards.
  void Stop();

 private:
  enum class Kind { Mail, Triggers };
  void StartSandboxThreadsLocked();
  void LaunchLocked(std::function<void()> body);
  void SandboxMailThread(const std::string& name);
  void SandboxTriggerThread(const std::string& name);
  // True when the sandbox `name` is no longer registered (with preferences):
  // its thread of `kind` is forgotten and ends.
  bool Retire(Kind kind, const std::string& name);

  const std::int64_t refreshTicks_;  // between two copies of a sandbox's entry
  std::atomic<unsigned long> registryLoads_{0};  // StartSandboxThreads calls so far
  StopSignal stop_;                 // wakes and ends every thread
  std::mutex lock_;                  // guards everything below
  bool mailStarted_ = false;
  bool triggersStarted_ = false;
  bool stopped_ = false;
  std::set<std::pair<Kind, std::string>> running_;  // sandbox threads alive, by sandbox name
  std::vector<std::thread> threads_;                // joined by Stop
};

// The process's threads. Start-up starts them (and after the sandbox
// registry loads again, the new sandboxes' threads); the process calls
// StopBackgroundThreads before it exits.
BackgroundThreads& TheBackgroundThreads();
void StartMailThreads();
void StartTriggerThreads();
void StopBackgroundThreads();

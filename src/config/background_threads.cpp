#include "config/background_threads.h"

#include <atomic>

namespace {

// True for the first caller only.
bool FirstCall(std::atomic<bool>* started) { return !started->exchange(true); }

std::atomic<bool> gMailStarted{false};
std::atomic<bool> gTriggersStarted{false};

}  // namespace

void StartMailThreads() {
  if (!FirstCall(&gMailStarted)) return;
  // The mail queue is not delivered by this build: no thread to start yet.
}

void StartTriggerThreads() {
  if (!FirstCall(&gTriggersStarted)) return;
  // Scheduled requests are not run by this build: no thread to start yet.
}

/*
 * Counts detached workers in one process-wide counter. A slot is reserved before a thread starts.
 * Finish releases it when the thread ends or fails to start, and wakes any waiter.
 */
#include "base/detached_threads.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

std::mutex gLock;
std::condition_variable gFinished;
long gLive = 0;  // guarded by gLock

void Finish() {
  std::lock_guard<std::mutex> hold(gLock);
  --gLive;
  gFinished.notify_all();
}

}  // namespace

bool StartDetachedThread(std::function<void()> work, long limit) {
  {
    std::lock_guard<std::mutex> hold(gLock);
    // A limit of zero or less refuses every start, since the count is never negative.
    if (gLive >= limit) return false;
    ++gLive;
  }
  try {
    std::thread([work = std::move(work)] {
      try {
        work();
      } catch (...) {
        // A worker's failure ends only the worker.
      }
      Finish();
    }).detach();
  } catch (const std::system_error&) {
    Finish();
    return false;
  }
  return true;
}

long LiveDetachedThreads() {
  std::lock_guard<std::mutex> hold(gLock);
  return gLive;
}

bool WaitForDetachedThreads(double seconds) {
  std::unique_lock<std::mutex> hold(gLock);
  // The predicate absorbs spurious wake-ups; with zero seconds this only reports the current
  // state.
  return gFinished.wait_for(hold, std::chrono::duration<double>(seconds),
                            [] { return gLive == 0; });
}

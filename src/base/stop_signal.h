// StopSignal: lets a background thread sleep between passes and be woken at
// once when the process asks it to end, or early when it must look again. Shared between the owner and its
// threads; every member is safe to call from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class StopSignal {
 public:
  StopSignal() = default;
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // Sleeps for `duration`, until Stop or until Wake; true when the thread
  // should go on.
  template <class Duration>
  bool SleepFor(Duration duration) {
    std::unique_lock<std::mutex> hold(mutex_);
    ++sleepers_;
    const unsigned long wakes = wakes_;
    woken_.wait_for(hold, duration, [&] { return stopped_ || wakes_ != wakes; });
    --sleepers_;
    return !stopped_;
  }
  // Ends every sleep now without stopping: the threads make their next pass.
  void Wake() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      ++wakes_;
    }
    woken_.notify_all();
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stopped_ = true;
    }
    woken_.notify_all();
  }
  bool Stopped() {
    std::lock_guard<std::mutex> hold(mutex_);
    return stopped_;
  }
  // How many threads are inside SleepFor now, waiting: lets a test stop a
  // thread that is surely asleep, which only the wake-up of Stop can end early.
  int Sleepers() {
    std::lock_guard<std::mutex> hold(mutex_);
    return sleepers_;
  }

 private:
  std::mutex mutex_;               // guards everything below
  std::condition_variable woken_;  // signalled by Stop and Wake
  bool stopped_ = false;           // Stop was called
  int sleepers_ = 0;               // threads waiting in SleepFor
  unsigned long wakes_ = 0;        // calls of Wake so far
};

/*
 * Tests RunTriggerThread, which keeps calling its pass callback with a table and settings until
 * the callback returns End or the StopSignal is stopped.
 */
#include "triggers/trigger_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "base/stop_signal.h"

namespace {

using namespace std::chrono_literals;

TEST(TriggerThread, SurvivesAFailingPassSkipsAndEnds) {
  std::atomic<int> passes{0};
  StopSignal stop;
  RunTriggerThread(
      [&](TriggerTable* table, TriggerPassSettings*) {
        int pass = ++passes;
        // An exception from the first pass does not end the loop; the Skip and Run passes that
        // follow go on, and the fourth pass, End, stops it, so the callback runs four times.
        if (pass == 1) throw std::runtime_error("registry unreadable");
        table->SetPath("missing-triggers.db");
        return pass == 2 ? TriggerPass::Skip : pass == 3 ? TriggerPass::Run : TriggerPass::End;
      },
      stop);
  EXPECT_EQ(passes, 4);

  // Stopped once it sleeps after its first pass, the thread must be woken at once.
  auto start = std::chrono::steady_clock::now();
  std::thread thread([&] {
    RunTriggerThread([](TriggerTable*, TriggerPassSettings*) { return TriggerPass::Skip; }, stop);
  });
  // Waits up to about five seconds for the thread to go to sleep after its first pass.
  for (int i = 0; i < 5000 && stop.Sleepers() == 0; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(stop.Sleepers(), 1);
  stop.Stop();
  thread.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms);
}

}  // namespace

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
        if (pass == 1) throw std::runtime_error("registry unreadable");
        table->SetPath("missing-triggers.db");
        return pass == 2 ? TriggerPass::Skip : pass == 3 ? TriggerPass::Run : TriggerPass::End;
      },
      stop);
  EXPECT_EQ(passes, 4);

  auto start = std::chrono::steady_clock::now();
  std::thread thread([&] {
    RunTriggerThread([](TriggerTable*, TriggerPassSettings*) { return TriggerPass::Skip; }, stop);
  });
  stop.Stop();
  thread.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms);
}

}  // namespace

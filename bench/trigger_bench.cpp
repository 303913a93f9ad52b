// Triggers: one pass over a table of 10,000 rows of which none is due, and
// the next moment of schedules with fixed and wildcard fields.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "triggers/trigger_moment.h"
#include "triggers/trigger_pass.h"

namespace {

void BM_TriggerPassNoneDue10000(benchmark::State& state) {
  // A folder named by process id keeps concurrent runs apart; it is removed after the timed loop.
  std::string folder = "/tmp/vantix-trigger-bench-" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  std::string path = folder + "/bench_triggers.db";
  {
    std::ofstream out(path, std::ios::binary);
    out << "Enable\tTrigger\tParam\tNextExecute\tExecuteURL\tWasGood\tUser\tPass\r";
    // Every row is enabled, with its next execution set far ahead of now, which is what leaves
    // none due.
    for (int i = 0; i < 10000; ++i)
      out << "T\tTIME\t* * * 3 0 0\t2099/01/01 03:00:00\thttp://host/" << i << "\t\t\t\r";
  }
  TriggerTable table(path);
  TriggerPassSettings settings;
  // The table is opened once; each iteration runs a full pass with default-constructed settings
  // over the same file.
  for (auto _ : state) benchmark::DoNotOptimize(table.RunPass(settings));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_TriggerPassNoneDue10000)->Unit(benchmark::kMillisecond);

void BM_NextTriggerMoment(benchmark::State& state) {
  const char* patterns[] = {"* * * 3 0 0", "* 2 29 12 0 0", "* * 31 * * *", "2030 1 1 0 0 0",
                            "* * * * * *"};
  Moment now{2025, 3, 31, 23, 59, 59}, next;
  std::size_t i = 0;
  for (auto _ : state) {
    // i % 5 cycles through the five patterns, so the timing averages fixed, wildcard and mixed
    // schedules from the same now.
    benchmark::DoNotOptimize(NextTriggerMoment(patterns[i++ % 5], now, &next));
  }
}
BENCHMARK(BM_NextTriggerMoment);

}  // namespace

#include "triggers/trigger_thread.h"

#include <chrono>

#include "base/stop_signal.h"

void RunTriggerThread(const TriggerRefresh& refresh, StopSignal& stop) {
  TriggerTable table("Triggers.db");
  TriggerPassSettings settings;
  do {
    try {
      TriggerPass pass = refresh(&table, &settings);
      if (pass == TriggerPass::End) return;
      if (pass == TriggerPass::Run) table.RunPass(settings);
    } catch (...) {
      // A failing pass must not end the schedule; the next pass tries again.
    }
  } while (stop.SleepFor(std::chrono::seconds(1)));
}

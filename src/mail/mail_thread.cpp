#include "mail/mail_thread.h"

#include <chrono>

#include "base/stop_signal.h"
#include "mail/queue_file.h"

void RunMailThread(const MailThreadHooks& hooks, StopSignal& stop) {
  MailQueue queue;
  MailQueueSettings settings;
  bool swept = false;
  for (;;) {
    long seconds = hooks.intervalSeconds();
    if (seconds < 1) seconds = 10;
    if (!stop.SleepFor(std::chrono::seconds(seconds))) return;
    try {
      MailPass pass = hooks.refresh(&settings);
      if (pass == MailPass::End) return;
      if (pass == MailPass::Run && !swept) {
        // Once, before the first delivery: what a killed engine left half-written.
        swept = true;
        for (const std::string& name : RemoveUnfinishedQueueFiles(settings.queueFolder))
          WriteMailLog(settings.log, "Unfinished message removed", "left by an interrupted engine",
                       0, name);
      }
      if (pass == MailPass::Run) queue.DeliverNext(settings);
    } catch (...) {
      // A failing pass must not end the queue; the next pass tries again.
    }
  }
}

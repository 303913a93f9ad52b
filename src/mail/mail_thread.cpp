#include "mail/mail_thread.h"

#include <chrono>

#include "base/stop_signal.h"

void RunMailThread(const MailThreadHooks& hooks, StopSignal& stop) {
  MailQueue queue;
  MailQueueSettings settings;
  for (;;) {
    long seconds = hooks.intervalSeconds();
    if (seconds < 1) seconds = 10;
    if (!stop.SleepFor(std::chrono::seconds(seconds))) return;
    try {
      MailPass pass = hooks.refresh(&settings);
      if (pass == MailPass::End) return;
      if (pass == MailPass::Run) queue.DeliverNext(settings);
    } catch (...) {
      // A failing pass must not end the queue; the next pass tries again.
    }
  }
}

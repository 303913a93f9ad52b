// The loop of one mail thread: sleep, refresh the settings, deliver at most
// one message from the queue, again until told to stop. The engine's and each
// sandbox's thread differ only in the hooks that start-up installs.
#pragma once

#include <functional>

#include "mail/mail_queue.h"

class StopSignal;

enum class MailPass { Run, Skip, End };

struct MailThreadHooks {
  // Seconds to sleep before the next pass (values below 1 mean 10).
  std::function<long()> intervalSeconds;
  // Fills the settings of the next pass; Skip passes over it, End ends the
  // thread (mail switched off, sandbox gone).
  std::function<MailPass(MailQueueSettings*)> refresh;
};

// Runs until `refresh` answers End or `stop` is signalled. Any exception of
// a pass is dropped and the loop goes on.
void RunMailThread(const MailThreadHooks& hooks, StopSignal& stop);

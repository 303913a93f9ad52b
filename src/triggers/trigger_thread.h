// The loop of one trigger thread: refresh its settings, run a pass over its
// table, sleep a second, again until told to stop. The engine's and each
// sandbox's thread differ only in the hook that start-up installs.
#pragma once

#include <functional>

#include "triggers/trigger_pass.h"

class StopSignal;

enum class TriggerPass { Run, Skip, End };

// Sets the table path and the pass settings for the next pass; Skip passes
// over it (triggers switched off), End ends the thread (sandbox gone).
using TriggerRefresh = std::function<TriggerPass(TriggerTable*, TriggerPassSettings*)>;

// Runs until `refresh` answers End or `stop` is signalled. Any exception of
// a pass is dropped and the loop goes on.
void RunTriggerThread(const TriggerRefresh& refresh, StopSignal& stop);

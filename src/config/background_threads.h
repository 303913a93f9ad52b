// The threads that run beside the request loop: one mail thread and one
// trigger thread for the engine and for every sandbox with preferences.
// Start-up calls each function once; later calls start nothing.
#pragma once

void StartMailThreads();
void StartTriggerThreads();

// The threads that run beside the request loop: the engine's mail thread,
// which delivers its mail queue, and its trigger thread, which fires the
// due rows of "Triggers.db". Start-up calls each start function once; later
// calls start nothing. StopBackgroundThreads wakes every thread, waits for
// it to finish what it is doing and ends it (the process calls it before it
// exits).
#pragma once

void StartMailThreads();
void StartTriggerThreads();
void StopBackgroundThreads();

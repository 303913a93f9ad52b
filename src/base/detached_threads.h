// Detached worker threads the engine starts on behalf of pages: a bounded
// number may live at once, and shutdown waits a bounded time for them. One
// process-wide counter under a mutex; safe on any thread.
#pragma once

#include <functional>

// Starts `work` on a detached thread unless `limit` threads started this way
// are still running; false when refused or the thread could not start.
bool StartDetachedThread(std::function<void()> work, long limit);
// Threads started by StartDetachedThread that have not finished yet.
long LiveDetachedThreads();
// Waits up to `seconds` for every such thread to finish; true when none is left.
bool WaitForDetachedThreads(double seconds);

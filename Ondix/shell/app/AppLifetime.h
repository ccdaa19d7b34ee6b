// Whether the application object can still take work from other threads. Detached helper threads
// (the delayed raise of the exit question) hand their window work to the GUI thread only while it
// is alive, so nothing reaches an application object that is being destroyed.
#pragma once

#include <functional>

void MarkApplicationAlive();
void MarkApplicationGone();

// Queues `work` for the GUI thread when the application is alive; otherwise drops it.
void RunOnGuiThreadIfAlive(std::function<void()> work);

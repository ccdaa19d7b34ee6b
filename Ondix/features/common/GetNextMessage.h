// The message wait of every worker thread of the screen features (WinEvent, keyboard hook, mouse
// hook, UI Automation, magnifier host): the next message of the calling thread, for any window.
#pragma once

#include "features/common/WorkerThread.h"
#include "platform/core/messages.h"

// Returns 0 for WM_QUIT (the loop then ends), a positive value for any other message. Hook
// procedures and event callbacks of the calling thread run inside this wait.
inline int GetNextMessage(platform::Message& message) { return platform::getNextMessage(message); }

// The message loop of a worker thread: serves the calling thread's messages (and the hook
// procedures and callbacks that run inside the wait) until the stop event is set, tested before
// each wait, or a quit message comes.
inline void ServeMessagesUntilStopped(const WorkerThreadParam& param) {
    platform::Message message;
    while (!param.stopEvent->isSet()) {
        if (GetNextMessage(message) == 0) break;
        platform::dispatchMessage(message);
    }
}

// A worker thread of the screen-feature controller (UI Automation, WinEvent, keyboard hook, mouse
// hook): its manual-reset stop event, the thread, and the parameter the thread is given.
#pragma once

#include <atomic>
#include <thread>

#include "platform/core/messages.h"
#include "platform/core/sync.h"

class ScreenFeatureController;

// What a worker thread receives: its stop event and the controller (null for the mouse hook).
struct WorkerThreadParam {
    platform::ManualResetEvent* stopEvent = nullptr;
    ScreenFeatureController* owner = nullptr;
};

// A worker's body. It runs a message loop that tests the stop event before each wait and ends
// when the event is set or platform::getNextMessage() returns 0.
using WorkerThreadProc = int (*)(WorkerThreadParam* param);

class WorkerThread {
public:
    WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    ~WorkerThread();

    // Starts `proc` with the address of `param` ({stop event, owner}). The thread has its message
    // queue before `proc` runs, so a quit message posted to it is never lost.
    void Start(WorkerThreadProc proc, ScreenFeatureController* owner);

    // Sets the stop event, wakes the thread's message loop (WM_QUIT, posted again until the thread
    // has ended, so that no moment of its start-up can miss it) and waits until the thread ended.
    // The caller must not hold anything the thread may wait for.
    void Stop();

    bool Started() const { return thread_.joinable(); }
    bool Ended() const { return ended_.isSet(); }
    platform::ThreadId Id() const { return threadId_.load(); }

    platform::ManualResetEvent stopEvent;  // not set at creation
    WorkerThreadParam param;               // lives as long as the record

private:
    std::thread thread_;
    std::atomic<platform::ThreadId> threadId_{0};
    platform::ManualResetEvent ended_;
};

#include "features/common/WorkerThread.h"

#include <chrono>

WorkerThread::~WorkerThread() {
    // The controller is never destroyed while its threads run; a record that goes with a thread
    // still running (a failed construction) stops it rather than ending the process.
    if (thread_.joinable()) Stop();
}

void WorkerThread::Start(WorkerThreadProc proc, ScreenFeatureController* owner) {
    param.stopEvent = &stopEvent;
    param.owner = owner;
    thread_ = std::thread([this, proc] {
        threadId_.store(platform::currentThreadId());
        proc(&param);
        ended_.set();
    });
}

void WorkerThread::Stop() {
    if (!thread_.joinable()) return;
    stopEvent.set();
    for (;;) {
        platform::ThreadId id = threadId_.load();
        if (id) platform::postThreadMessage(id, platform::WM_QUIT);
        if (ended_.waitFor(std::chrono::milliseconds(20))) break;
    }
    thread_.join();
}

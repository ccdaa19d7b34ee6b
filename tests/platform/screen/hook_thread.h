// A worker thread with a message loop, as the hook threads of the program have: `setup` runs on it
// first (install hooks there), then getNextMessage() until quit, then `teardown`.
#pragma once

#include <functional>
#include <future>
#include <thread>

#include "platform/core/messages.h"

class HookThread {
public:
    explicit HookThread(std::function<void()> setup = {}, std::function<void()> teardown = {}) {
        std::promise<platform::ThreadId> started;
        auto id = started.get_future();
        thread_ = std::thread([&started, setup, teardown] {
            platform::ThreadId self = platform::currentThreadId();
            if (setup) setup();
            started.set_value(self);
            platform::Message message;
            while (platform::getNextMessage(message) > 0) platform::dispatchMessage(message);
            if (teardown) teardown();
        });
        id_ = id.get();
    }
    ~HookThread() { stop(); }

    platform::ThreadId id() const { return id_; }

    // Ends the loop and waits for the thread.
    void stop() {
        if (!thread_.joinable()) return;
        platform::postThreadMessage(id_, platform::WM_QUIT);
        thread_.join();
    }

private:
    std::thread thread_;
    platform::ThreadId id_ = 0;
};

// A worker thread that runs the actions the input hooks ask for, one after the other in the order
// they were queued, so that a hook procedure only decides and returns: window requests, the
// settings file, the magnifier host and the speech engine are reached from here, never from inside
// the hook.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class HookActionQueue {
public:
    HookActionQueue() = default;
    ~HookActionQueue() { Stop(); }
    HookActionQueue(const HookActionQueue&) = delete;
    HookActionQueue& operator=(const HookActionQueue&) = delete;

    // Starts the worker (nothing when it runs already).
    void Start();
    // Ends the worker: actions not yet begun are dropped, a running one is waited for.
    void Stop();

    // Queues an action; false (and dropped) while the worker does not run. An exception thrown by
    // an action ends that action only.
    bool Post(std::function<void()> action);

    // Waits until everything queued so far has run; false when `timeout` passed first.
    bool WaitIdle(std::chrono::milliseconds timeout);

    bool Running() const;

private:
    void Run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> queue_;
    std::thread thread_;
    bool running_ = false;
    bool stopping_ = false;
    bool busy_ = false;
};

// The workers of the two hooks, one per process each: started and stopped by the hook threads.
HookActionQueue& KeyboardHookActions();
HookActionQueue& MouseHookActions();

/*
 * Producers append under mutex_ and signal wake_; a single thread takes the front entry, runs it
 * with the lock released, and signals idle_ when the queue is empty. Post is refused until Start
 * has run, and after Stop the queue can be started again.
 */
#include "features/input/HookActionQueue.h"

#include <utility>

void HookActionQueue::Start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_) return;
    stopping_ = false;
    running_ = true;
    thread_ = std::thread([this] { Run(); });
}

void HookActionQueue::Stop() {
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_) return;
        stopping_ = true;
        running_ = false;
        queue_.clear();
        // Joining waits for Run, which needs mutex_ to finish, so the thread is moved out here and
        // joined after the lock is released; joining under it would deadlock.
        worker = std::move(thread_);
    }
    wake_.notify_all();
    if (worker.joinable()) worker.join();
    // A worker stopped while waiting leaves without signalling idle_, so WaitIdle callers are
    // woken here.
    idle_.notify_all();
}

bool HookActionQueue::Post(std::function<void()> action) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_ || !action) return false;
        queue_.push_back(std::move(action));
    }
    wake_.notify_one();
    return true;
}

bool HookActionQueue::WaitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, timeout, [this] { return queue_.empty() && !busy_; });
}

bool HookActionQueue::Running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

void HookActionQueue::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) break;
        std::function<void()> action = std::move(queue_.front());
        queue_.pop_front();
        // Set before unlocking, so WaitIdle does not take an empty queue for finished work while
        // the last action still runs.
        busy_ = true;
        lock.unlock();
        try {
            action();
        } catch (...) {
            // One failed action must not end the hot-keys.
        }
        action = nullptr;  // whatever it holds goes before the worker reports idle
        lock.lock();
        busy_ = false;
        if (queue_.empty()) idle_.notify_all();
    }
    busy_ = false;
}

HookActionQueue& KeyboardHookActions() {
    static auto* queue = new HookActionQueue;  // never destroyed: the hook threads may outlive statics
    return *queue;
}

HookActionQueue& MouseHookActions() {
    static auto* queue = new HookActionQueue;
    return *queue;
}

/*
 * Runs a read, deliver and wait loop on a separate thread and lets its owner end it within a
 * bounded time. The two sides meet in a mutex-guarded Shared block: stop() raises `stopping`, and
 * Run answers with `finished`, which decides between join and detach. Both hold the block by
 * shared pointer, so a detached thread can still use it after the owner is gone.
 */
#include "platform/real/camera/video/stream_thread.h"

#include <system_error>

namespace platform {

bool StreamThread::start(Steps steps) {
    // A thread that ended by itself stays joinable, so stop() must come before another start().
    if (thread_.joinable() || !steps.read || !steps.deliver) return false;
    auto shared = std::make_shared<Shared>();
    try {
        thread_ = std::thread([shared, steps = std::move(steps)] { Run(shared, steps); });
    } catch (const std::system_error&) {
        return false;
    }
    shared_ = std::move(shared);
    return true;
}

void StreamThread::Run(const std::shared_ptr<Shared>& shared, const Steps& steps) {
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        const bool read = steps.read();  // may take long: no lock held
        std::unique_lock<std::mutex> lock(shared->mutex);
        // Tested under the lock that deliver and ended also run under, so stop() waits for a
        // callback in progress.
        if (shared->stopping) break;
        if (!read) {
            if (steps.ended) steps.ended();
            break;
        }
        steps.deliver();
        if (steps.interval.count() > 0) {
            next += steps.interval;
            const auto now = std::chrono::steady_clock::now();
            if (next < now) next = now;  // behind: no burst to catch up
            // Waiting releases the mutex, which lets stop() get in and cut the pause short.
            shared->changed.wait_until(lock, next, [&] { return shared->stopping; });
            if (shared->stopping) break;
        }
    }
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->finished = true;
    shared->changed.notify_all();
}

void StreamThread::stop(std::chrono::milliseconds wait) {
    if (!thread_.joinable()) return;
    bool finished;
    {
        std::unique_lock<std::mutex> lock(shared_->mutex);
        shared_->stopping = true;
        shared_->changed.notify_all();
        finished = shared_->changed.wait_for(lock, wait, [this] { return shared_->finished; });
    }
    if (finished)
        thread_.join();
    else
        thread_.detach();  // held up in a read: it ends by itself and delivers nothing more
    shared_.reset();
}

}  // namespace platform

// Timer queues: the accessor, and the real back end with one thread per timer.
#include "platform/core/timer_queue.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/backend.h"
#include "platform/core/thread_name.h"
#include "platform/fake/fake_timer_queue.h"

namespace platform {
namespace {

BackendSlot<TimerQueues, FakeTimerQueues>& timerQueuesSlot() {
    static auto* slot = new BackendSlot<TimerQueues, FakeTimerQueues>;
    return *slot;
}

using Clock = std::chrono::steady_clock;

constexpr Clock::time_point kAsleep = Clock::time_point::max();

// The time `dueMs` from now, or kAsleep for kTimerDueNever.
Clock::time_point dueTime(std::uint32_t dueMs) {
    if (dueMs == kTimerDueNever) return kAsleep;
    return Clock::now() + std::chrono::milliseconds(dueMs);
}

// One timer and the thread that ticks it. The thread keeps the timer alive until it ends; it is
// detached from the start and tells its end itself. glibc's pthread_detach reads the thread's
// descriptor after marking it detached, and a thread that exits meanwhile may free that descriptor
// (and its stack may be unmapped) first: detaching a timer's thread when it is deleted, as the tick
// ends, crashed now and then. A thread that has not started cannot exit, so it is detached then.
struct ThreadTimer {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable ended;  // the thread has left its loop
    bool cancelled = false;
    bool finished = false;
    TimerCallback callback;
    Clock::duration period{};  // zero: one tick
    Clock::time_point next{};  // the next tick; kAsleep: none until changed
    bool moved = false;        // changed since the current tick started
    std::thread::id threadId;

    // Starts the timer's thread. False if no thread could be made.
    static bool start(const std::shared_ptr<ThreadTimer>& timer) {
        // The new thread waits for this lock before anything else, so it is still running when it
        // is detached here.
        std::lock_guard<std::mutex> lock(timer->mutex);
        try {
            std::thread thread([timer] { timer->run(); });
            timer->threadId = thread.get_id();
            thread.detach();
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

    void run() {
        nameThisThread("Ondix timer");
        std::unique_lock<std::mutex> lock(mutex);
        tick(lock);
        // The callback goes before the end is told: a delete that waits finds it gone, as when it
        // joined the thread.
        TimerCallback done = std::move(callback);
        lock.unlock();
        done = nullptr;
        lock.lock();
        finished = true;
        ended.notify_all();
    }

    void tick(std::unique_lock<std::mutex>& lock) {
        for (;;) {
            // `next` may move while waiting (change()): the deadline is read again on every wake.
            // Asleep, the thread waits for a change with no deadline at all.
            while (!cancelled && Clock::now() < next) {
                if (next == kAsleep) wake.wait(lock);
                else wake.wait_until(lock, next);
            }
            if (cancelled) return;
            moved = false;
            lock.unlock();
            callback();
            lock.lock();
            if (moved) continue;  // changed during the tick: `next` holds the new time
            if (period == Clock::duration::zero()) return;
            next += period;
            auto now = Clock::now();
            if (next < now) next = now;  // a tick ran late: go on at once, without catching up
        }
    }

    void change(Clock::time_point due, Clock::duration newPeriod) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            next = due;
            period = newPeriod;
            moved = true;
        }
        wake.notify_all();
    }

    void wakeIfAsleep(Clock::duration due) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (next != kAsleep) return;
            next = Clock::now() + due;
            moved = true;
        }
        wake.notify_all();
    }

    // No tick starts after this returns.
    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            cancelled = true;
        }
        wake.notify_all();
    }

    // After stop(): with `wait`, returns once a running tick has ended, unless this is the timer's
    // own thread (a delete from inside the tick); without, lets the thread end on its own.
    void release(bool wait) {
        if (!wait) return;
        std::unique_lock<std::mutex> lock(mutex);
        if (threadId == std::this_thread::get_id()) return;
        ended.wait(lock, [this] { return finished; });
    }
};

class ThreadTimerQueues : public TimerQueues {
public:
    using TimerQueues::createTimer;

    ~ThreadTimerQueues() override {
        for (auto& entry : timers_) {
            entry.second.timer->stop();
            entry.second.timer->release(false);
        }
    }

    TimerQueueHandle createQueue() override {
        std::lock_guard<std::mutex> lock(mutex_);
        TimerQueueHandle queue = nextQueue_++;
        queues_.emplace(queue, true);
        return queue;
    }

    bool deleteQueue(TimerQueueHandle queue, bool wait) override {
        std::vector<std::shared_ptr<ThreadTimer>> doomed;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (queue == kDefaultTimerQueue || queues_.erase(queue) == 0) return false;
            for (auto it = timers_.begin(); it != timers_.end();) {
                if (it->second.queue == queue) {
                    doomed.push_back(it->second.timer);
                    it = timers_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // Stop every timer first, then wait: the timers of the queue end together.
        for (auto& timer : doomed) timer->stop();
        for (auto& timer : doomed) timer->release(wait);
        return true;
    }

    TimerHandle createTimer(TimerQueueHandle queue, TimerCallback callback, std::uint32_t dueMs,
                            std::uint32_t periodMs, std::uint32_t flags) override {
        if (!callback) return 0;
        auto timer = std::make_shared<ThreadTimer>();
        timer->callback = std::move(callback);
        timer->next = dueTime(dueMs);
        if (!(flags & WT_EXECUTEONLYONCE)) timer->period = std::chrono::milliseconds(periodMs);
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue != kDefaultTimerQueue && queues_.count(queue) == 0) return 0;
        if (!ThreadTimer::start(timer)) return 0;
        TimerHandle handle = nextTimer_++;
        timers_.emplace(handle, Entry{queue, timer});
        return handle;
    }

    bool deleteTimer(TimerQueueHandle queue, TimerHandle handle, bool wait) override {
        std::shared_ptr<ThreadTimer> timer;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = timers_.find(handle);
            if (it == timers_.end() || it->second.queue != queue) return false;
            timer = it->second.timer;
            timers_.erase(it);
        }
        timer->stop();
        timer->release(wait);
        return true;
    }

    bool changeTimer(TimerQueueHandle queue, TimerHandle handle, std::uint32_t dueMs,
                     std::uint32_t periodMs) override {
        std::shared_ptr<ThreadTimer> timer = find(queue, handle);
        if (!timer) return false;
        timer->change(dueTime(dueMs), std::chrono::milliseconds(periodMs));
        return true;
    }

    bool wakeTimer(TimerQueueHandle queue, TimerHandle handle, std::uint32_t dueMs) override {
        std::shared_ptr<ThreadTimer> timer = find(queue, handle);
        if (!timer) return false;
        timer->wakeIfAsleep(std::chrono::milliseconds(dueMs));
        return true;
    }

private:
    struct Entry {
        TimerQueueHandle queue;
        std::shared_ptr<ThreadTimer> timer;
    };

    // The queue's timer of that handle, or null.
    std::shared_ptr<ThreadTimer> find(TimerQueueHandle queue, TimerHandle handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = timers_.find(handle);
        if (it == timers_.end() || it->second.queue != queue) return nullptr;
        return it->second.timer;
    }

    std::mutex mutex_;
    std::map<TimerQueueHandle, bool> queues_;
    std::map<TimerHandle, Entry> timers_;
    TimerQueueHandle nextQueue_ = 1;
    TimerHandle nextTimer_ = 1;
};

}  // namespace

std::shared_ptr<TimerQueues> timerQueues() { return timerQueuesSlot().get(); }
void setTimerQueues(std::shared_ptr<TimerQueues> backend) {
    timerQueuesSlot().set(std::move(backend));
}

std::shared_ptr<TimerQueues> makeThreadTimerQueues() {
    return std::make_shared<ThreadTimerQueues>();
}

}  // namespace platform

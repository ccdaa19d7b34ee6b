/*
 * Simulates timer queues on a clock that moves when advance() is called. Creating a timer turns
 * its delay into an absolute nextDue; advance() then picks the earliest one within its target,
 * sets the clock to it and runs the callback through runTick(). Deleting marks entries instead of
 * removing them, so records stay readable and indexes into timers_ stay valid. mutex_ guards the
 * state but is released around callbacks, which lets them create, change or delete timers.
 */
#include "platform/fake/fake_timer_queue.h"

#include <cstdint>
#include <utility>

namespace platform {

// The default queue has no entry in queues_ and exists from the start. The caller holds mutex_.
bool FakeTimerQueues::queueExists(TimerQueueHandle queue) const {
    if (queue == kDefaultTimerQueue) return true;
    for (const auto& q : queues_) {
        if (q.handle == queue) return !q.deleted;
    }
    return false;
}

void FakeTimerQueues::setDue(Timer& timer, std::uint32_t dueMs) {
    timer.record.asleep = dueMs == kTimerDueNever;
    // A sleeping timer gets the largest possible time, which keeps it beyond the target in
    // advance(). Otherwise the delay counts from the fake clock: 50 ms set at 200 falls due at
    // 250.
    timer.nextDue = timer.record.asleep ? UINT64_MAX : now_ + dueMs;
}

TimerQueueHandle FakeTimerQueues::createQueue() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failCreates_) return 0;
    QueueRecord record;
    // Queues and timers draw from one counter starting at 1, so their handles don't collide and 0
    // is left to mean failure.
    record.handle = nextHandle_++;
    queues_.push_back(record);
    return record.handle;
}

bool FakeTimerQueues::deleteQueue(TimerQueueHandle queue, bool wait) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue == kDefaultTimerQueue || !queueExists(queue)) return false;
    for (auto& q : queues_) {
        if (q.handle == queue) {
            q.deleted = true;
            // The wish to wait is just noted; nothing waits here.
            q.deleteWaited = wait;
        }
    }
    for (auto& timer : timers_) {
        // Timers deleted earlier keep the deleteWaited of their own delete.
        if (timer.record.queue == queue && !timer.record.deleted) {
            timer.record.deleted = true;
            timer.record.deleteWaited = wait;
        }
    }
    return true;
}

TimerHandle FakeTimerQueues::createTimer(TimerQueueHandle queue, TimerCallback callback,
                                         std::uint32_t dueMs, std::uint32_t periodMs,
                                         std::uint32_t flags) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failCreates_ || !callback || !queueExists(queue)) return 0;
    Timer timer;
    timer.record.handle = nextHandle_++;
    timer.record.queue = queue;
    timer.record.dueMs = dueMs;
    // A period of 0 marks a one-shot timer for advance(), so the flag overrides whatever period
    // was passed.
    timer.record.periodMs = (flags & WT_EXECUTEONLYONCE) ? 0 : periodMs;
    timer.record.flags = flags;
    timer.callback = std::move(callback);
    setDue(timer, dueMs);
    timers_.push_back(std::move(timer));
    return timers_.back().record.handle;
}

bool FakeTimerQueues::deleteTimer(TimerQueueHandle queue, TimerHandle handle, bool wait) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& timer : timers_) {
        if (timer.record.handle == handle && timer.record.queue == queue &&
            !timer.record.deleted) {
            timer.record.deleted = true;
            timer.record.deleteWaited = wait;
            return true;
        }
    }
    return false;
}

bool FakeTimerQueues::changeTimer(TimerQueueHandle queue, TimerHandle handle, std::uint32_t dueMs,
                                  std::uint32_t periodMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& timer : timers_) {
        if (timer.record.handle == handle && timer.record.queue == queue &&
            !timer.record.deleted) {
            // Restarts the delay from the current fake time. A one-shot that has already ticked
            // keeps its finished mark and doesn't run again.
            setDue(timer, dueMs);
            timer.record.periodMs = periodMs;
            ++timer.record.changes;
            return true;
        }
    }
    return false;
}

bool FakeTimerQueues::wakeTimer(TimerQueueHandle queue, TimerHandle handle, std::uint32_t dueMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& timer : timers_) {
        if (timer.record.handle == handle && timer.record.queue == queue && !timer.record.deleted) {
            // A timer that is awake keeps its schedule and its change count, yet the call still
            // reports success.
            if (timer.record.asleep) {
                setDue(timer, dueMs);
                ++timer.record.changes;
            }
            return true;
        }
    }
    return false;
}

// Runs the tick of timers_[index]; called and returning with mutex_ unlocked.
void FakeTimerQueues::runTick(std::size_t index) {
    TimerCallback callback;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Timer& timer = timers_[index];
        ++timer.record.ticks;
        callback = timer.callback;  // a copy: the callback may create timers (timers_ grows)
    }
    // Runs without the lock, since mutex_ is not recursive and the callback may call back into
    // this object.
    callback();
}

void FakeTimerQueues::advance(std::uint32_t ms) {
    std::uint64_t target;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        target = now_ + ms;
    }
    // Searches afresh after each tick, because the callback may have added, changed or deleted
    // timers. One it creates that falls due by the target runs in this same call.
    for (;;) {
        std::size_t index = 0;
        bool found = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (std::size_t i = 0; i < timers_.size(); ++i) {
                const Timer& t = timers_[i];
                // A timer due exactly at the target still runs.
                if (t.record.deleted || t.finished || t.nextDue > target) continue;
                // The strict comparison leaves a tie with the timer created first.
                if (!found || t.nextDue < timers_[index].nextDue) {
                    index = i;
                    found = true;
                }
            }
            if (!found) {
                now_ = target;
                return;
            }
            Timer& timer = timers_[index];
            // Set before the tick, so nowMs() inside the callback gives the due time and not the
            // target.
            now_ = timer.nextDue;
            if (timer.record.periodMs == 0) {
                timer.finished = true;
            } else {
                // Counts from the due time. Due at 100 with period 50, advance(200) from 0 ticks
                // at 100, 150 and 200.
                timer.nextDue += timer.record.periodMs;
            }
        }
        runTick(index);
    }
}

void FakeTimerQueues::tickAll() {
    std::size_t count;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Fixed up front, so timers created by these callbacks wait for the next call.
        count = timers_.size();
    }
    for (std::size_t i = 0; i < count; ++i) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Looked up just before each tick, so a timer deleted by an earlier callback is
            // skipped. Sleeping timers do tick here, and a one-shot is not marked finished.
            if (timers_[i].record.deleted || timers_[i].finished) continue;
        }
        runTick(i);
    }
}

std::uint64_t FakeTimerQueues::nowMs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
}

void FakeTimerQueues::setFailCreates(bool fail) {
    std::lock_guard<std::mutex> lock(mutex_);
    failCreates_ = fail;
}

std::vector<FakeTimerQueues::TimerRecord> FakeTimerQueues::timers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<TimerRecord> out;
    for (const auto& t : timers_) out.push_back(t.record);
    return out;
}

std::vector<FakeTimerQueues::TimerRecord> FakeTimerQueues::liveTimers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<TimerRecord> out;
    for (const auto& t : timers_) {
        if (!t.record.deleted) out.push_back(t.record);
    }
    return out;
}

std::vector<FakeTimerQueues::QueueRecord> FakeTimerQueues::queues() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queues_;
}

FakeTimerQueues::TimerRecord FakeTimerQueues::timer(TimerHandle handle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& t : timers_) {
        if (t.record.handle == handle) return t.record;
    }
    // Deleted timers are still found above, so this is reached for handles that were not given out
    // to a timer.
    return TimerRecord{};
}

}  // namespace platform

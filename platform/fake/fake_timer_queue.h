// Fake timer queues: time stands still until the test moves it. Callbacks run on the thread that
// calls advance() or tickAll(), one at a time; every create and delete is recorded.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/core/timer_queue.h"

namespace platform {

class FakeTimerQueues : public TimerQueues {
public:
    struct TimerRecord {
        TimerHandle handle = 0;
        TimerQueueHandle queue = 0;
        std::uint32_t dueMs = 0;
        std::uint32_t periodMs = 0;
        std::uint32_t flags = 0;
        std::uint64_t ticks = 0;   // callbacks run so far
        bool deleted = false;
        bool deleteWaited = false; // the delete asked to wait for a running tick
        std::uint64_t changes = 0; // changeTimer calls and wakeTimer calls that woke it
        bool asleep = false;       // due at no time (kTimerDueNever) until changed
    };
    struct QueueRecord {
        TimerQueueHandle handle = 0;
        bool deleted = false;
        bool deleteWaited = false;
    };

    using TimerQueues::createTimer;
    TimerQueueHandle createQueue() override;
    bool deleteQueue(TimerQueueHandle queue, bool wait) override;
    TimerHandle createTimer(TimerQueueHandle queue, TimerCallback callback, std::uint32_t dueMs,
                            std::uint32_t periodMs, std::uint32_t flags) override;
    bool deleteTimer(TimerQueueHandle queue, TimerHandle timer, bool wait) override;
    bool changeTimer(TimerQueueHandle queue, TimerHandle timer, std::uint32_t dueMs,
                     std::uint32_t periodMs) override;
    bool wakeTimer(TimerQueueHandle queue, TimerHandle timer, std::uint32_t dueMs) override;

    // Moves the fake clock forward, running every tick that falls due on the way, in time order
    // (timers due at the same moment in the order they were created).
    void advance(std::uint32_t ms);
    // Runs every live timer's callback once, in creation order, without moving the clock.
    void tickAll();
    std::uint64_t nowMs() const;

    // Scripting: while set, createQueue() and createTimer() fail (return 0).
    void setFailCreates(bool fail);

    // What happened: every timer and queue ever created, in creation order.
    std::vector<TimerRecord> timers() const;
    std::vector<TimerRecord> liveTimers() const;
    std::vector<QueueRecord> queues() const;
    TimerRecord timer(TimerHandle handle) const;  // an empty record for an unknown handle

private:
    struct Timer {
        TimerRecord record;
        TimerCallback callback;
        std::uint64_t nextDue = 0;
        bool finished = false;  // a one-shot timer that has ticked
    };
    bool queueExists(TimerQueueHandle queue) const;
    void setDue(Timer& timer, std::uint32_t dueMs);
    void runTick(std::size_t index);

    mutable std::mutex mutex_;
    std::vector<Timer> timers_;
    std::vector<QueueRecord> queues_;
    std::uint64_t now_ = 0;
    std::uintptr_t nextHandle_ = 1;
    bool failCreates_ = false;
};

}  // namespace platform

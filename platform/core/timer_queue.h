// Timer queues: periodic callbacks on threads of their own (the 16 ms workers, the follow timers).
//
// A timer belongs to a queue; queue 0 is the process's default queue, which always exists.
// Guarantees of every back end:
//  - a timer's ticks never overlap each other;
//  - after deleteTimer() or deleteQueue() returns (waiting or not), no new tick of the timer starts;
//  - with wait, the call returns once a running tick has ended; called from inside the timer's own
//    tick it does not wait for itself (no deadlock);
//  - without wait, the call returns at once and a running tick may still finish.
// The real back end runs every timer on a thread of its own, so a slow timer never delays another.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

using TimerQueueHandle = std::uintptr_t;  // 0: the default queue (and the failure of createQueue)
using TimerHandle = std::uintptr_t;       // 0: no timer (failure of createTimer)

constexpr TimerQueueHandle kDefaultTimerQueue = 0;

// A due time that arms no tick: a timer given it (by createTimer or changeTimer) sleeps, without
// waking its thread, until changeTimer gives it a due time again.
constexpr std::uint32_t kTimerDueNever = 0xFFFFFFFF;

// Flag values the program passes (the Windows values). They are recorded; only
// WT_EXECUTEONLYONCE changes behaviour (one tick, as a period of 0 does).
constexpr std::uint32_t WT_EXECUTEDEFAULT = 0x0;
constexpr std::uint32_t WT_EXECUTEINUITHREAD = 0x2;
constexpr std::uint32_t WT_EXECUTEONLYONCE = 0x8;
constexpr std::uint32_t WT_EXECUTELONGFUNCTION = 0x10;
constexpr std::uint32_t WT_EXECUTEINPERSISTENTTHREAD = 0x80;
constexpr std::uint32_t WT_TRANSFER_IMPERSONATION = 0x100;

using TimerCallback = std::function<void()>;
using TimerProcedure = void (*)(void* context);

class TimerQueues {
public:
    virtual ~TimerQueues() = default;

    // A new, empty queue; 0 on failure.
    virtual TimerQueueHandle createQueue() = 0;

    // Deletes every timer of the queue (as deleteTimer with the same `wait`), then the queue.
    // False for an unknown queue or the default queue.
    virtual bool deleteQueue(TimerQueueHandle queue, bool wait) = 0;

    // Starts a timer: the first tick after `dueMs` (kTimerDueNever: none until changeTimer gives it a
    // due time), then every `periodMs` (0: one tick only).
    // Returns 0 when the queue is unknown, the callback is empty or the timer cannot be made.
    virtual TimerHandle createTimer(TimerQueueHandle queue, TimerCallback callback,
                                    std::uint32_t dueMs, std::uint32_t periodMs,
                                    std::uint32_t flags) = 0;

    // The same with a plain function and its context pointer.
    TimerHandle createTimer(TimerQueueHandle queue, TimerProcedure procedure, void* context,
                            std::uint32_t dueMs, std::uint32_t periodMs, std::uint32_t flags) {
        if (!procedure) return 0;
        return createTimer(queue, TimerCallback([procedure, context] { procedure(context); }),
                           dueMs, periodMs, flags);
    }

    // Deletes a timer of the queue (see the guarantees above). False when the timer is not one
    // of the queue's.
    virtual bool deleteTimer(TimerQueueHandle queue, TimerHandle timer, bool wait) = 0;

    // Moves a timer's next tick to `dueMs` from now (kTimerDueNever: to no time, the timer sleeps)
    // and gives it `periodMs` from then on. A tick
    // running meanwhile finishes first; when the new time has passed by its end, the next tick
    // follows at once. A one-shot timer that has ticked stays done. False when the timer is not one
    // of the queue's (or the back end cannot move timers).
    virtual bool changeTimer(TimerQueueHandle queue, TimerHandle timer, std::uint32_t dueMs,
                             std::uint32_t periodMs) {
        (void)queue;
        (void)timer;
        (void)dueMs;
        (void)periodMs;
        return false;
    }

    // Wakes a sleeping timer (one given kTimerDueNever): its next tick `dueMs` from now, its period
    // as it was. A timer that does not sleep keeps its time. False when the timer is not one of the
    // queue's (or the back end cannot move timers).
    virtual bool wakeTimer(TimerQueueHandle queue, TimerHandle timer, std::uint32_t dueMs) {
        (void)queue;
        (void)timer;
        (void)dueMs;
        return false;
    }
};

// The installed back end (the fake until one is installed) and its set function.
std::shared_ptr<TimerQueues> timerQueues();
void setTimerQueues(std::shared_ptr<TimerQueues> backend);

// The real back end: one thread per timer.
std::shared_ptr<TimerQueues> makeThreadTimerQueues();

}  // namespace platform

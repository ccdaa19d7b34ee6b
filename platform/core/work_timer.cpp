#include "platform/core/work_timer.h"

#include <utility>

namespace platform {
namespace {

// At the end of a tick: asleep unless work is waiting. The work is asked about again once the timer
// sleeps: work queued meanwhile, whose wake the sleep may have overridden, wakes it again at once.
void sleepWithoutWork(TimerQueues& timers, TimerQueueHandle queue, const std::atomic<TimerHandle>& slot,
                      const WorkWaiting& hasWork, std::uint32_t periodMs) {
    const TimerHandle timer = slot.load();
    if (timer == 0 || hasWork()) return;
    if (!timers.changeTimer(queue, timer, kTimerDueNever, periodMs)) return;
    if (hasWork()) timers.changeTimer(queue, timer, 0, periodMs);
}

}  // namespace

TimerHandle startWorkTimer(const std::shared_ptr<TimerQueues>& timers, TimerQueueHandle queue,
                           std::atomic<TimerHandle>& slot, TimerCallback tick, WorkWaiting hasWork,
                           std::uint32_t periodMs, std::uint32_t flags) {
    if (!timers || !tick || !hasWork) return 0;
    // The timers live inside their back end, which the tick must not keep alive.
    std::weak_ptr<TimerQueues> owner = timers;
    auto waiting = std::make_shared<const WorkWaiting>(std::move(hasWork));
    TimerCallback run = [owner, queue, &slot, tick = std::move(tick), waiting, periodMs] {
        // A tick that had work keeps the period once more: work that comes often (pointer moves) is
        // taken once a period, as the woken timer ticks on, not at each coming anew.
        const bool hadWork = (*waiting)();
        tick();
        if (hadWork) return;
        if (std::shared_ptr<TimerQueues> backend = owner.lock())
            sleepWithoutWork(*backend, queue, slot, *waiting, periodMs);
    };
    const TimerHandle timer = timers->createTimer(queue, std::move(run), kTimerDueNever, periodMs, flags);
    slot = timer;
    // Stored before the question: work queued from now on finds the timer to wake.
    if (timer != 0 && (*waiting)()) timers->changeTimer(queue, timer, 0, periodMs);
    return timer;
}

void wakeWorkTimer(TimerQueues& timers, TimerQueueHandle queue, const std::atomic<TimerHandle>& slot,
                   std::uint32_t dueMs, std::uint32_t periodMs) {
    const TimerHandle timer = slot.load();
    if (timer != 0) timers.changeTimer(queue, timer, dueMs, periodMs);
}

void wakeSleepingWorkTimer(TimerQueues& timers, TimerQueueHandle queue, const std::atomic<TimerHandle>& slot) {
    const TimerHandle timer = slot.load();
    if (timer != 0) timers.wakeTimer(queue, timer, 0);
}

}  // namespace platform

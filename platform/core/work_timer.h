// Timers that tick only while they have work: asleep (no tick, their thread not woken) while there is
// none, woken by whoever queues work, ticking every period while it lasts, and put to sleep again at
// the end of a tick that had none to do and left none. They need a back end that moves timers (changeTimer, wakeTimer).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/core/timer_queue.h"

namespace platform {

// Tells whether work is waiting. It may answer true when it cannot tell (a lock it tries is busy):
// the timer then ticks once more.
using WorkWaiting = std::function<bool()>;

// Starts such a timer on `queue` and stores it in `slot` (0 when it cannot be made), which must
// outlive the timer. `tick` does the work. The timer starts asleep unless work is waiting already.
TimerHandle startWorkTimer(const std::shared_ptr<TimerQueues>& timers, TimerQueueHandle queue,
                           std::atomic<TimerHandle>& slot, TimerCallback tick, WorkWaiting hasWork,
                           std::uint32_t periodMs, std::uint32_t flags);

// Wakes the timer in `slot`: its next tick `dueMs` from now (a tick running meanwhile finishes
// first), then every `periodMs` while work lasts. Called once the work is queued, so that the tick
// finds it; nothing when the slot holds no timer.
void wakeWorkTimer(TimerQueues& timers, TimerQueueHandle queue, const std::atomic<TimerHandle>& slot,
                   std::uint32_t dueMs, std::uint32_t periodMs);

// The same for work that comes often (pointer moves): only a sleeping timer is woken, to tick at once;
// a ticking one takes the work at its next tick, once a period however often it comes.
void wakeSleepingWorkTimer(TimerQueues& timers, TimerQueueHandle queue, const std::atomic<TimerHandle>& slot);

}  // namespace platform

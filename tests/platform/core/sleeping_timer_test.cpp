// Timers put to sleep (kTimerDueNever): no tick and no wake-up of their thread until a change or a wake
// gives them a due time; a wake leaves a timer that does not sleep at its time.
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/core/timer_queue.h"
#include "platform/fake/fake_timer_queue.h"
#include "test_support.h"

using namespace platform;
using testsupport::waitFor;

namespace {

// The voluntary context switches of one of this process's threads: each a wake-up from a wait.
long wakeUpsOf(long tid) {
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    return -1;
}

}  // namespace

// A timer asleep, made so or put to sleep by its own tick, leaves its thread waiting: not one wake-up
// while it sleeps (a 5 ms period would give dozens), and a wake makes it tick again.
TEST(SleepingTimer, ARealTimerAsleepLeavesItsThreadAsleepUntilWoken) {
    auto timers = makeThreadTimerQueues();
    const TimerQueueHandle queue = timers->createQueue();
    std::atomic<long> tid{0};
    std::atomic<int> ticks{0};
    std::atomic<TimerHandle> self{0};
    const TimerHandle timer = timers->createTimer(queue, [&] {
        tid = static_cast<long>(::syscall(SYS_gettid));
        ++ticks;
        timers->changeTimer(queue, self.load(), kTimerDueNever, 5);  // asleep after each tick
    }, kTimerDueNever, 5, 0);
    ASSERT_NE(timer, 0u);
    self = timer;

    for (int round = 1; round <= 3; ++round) {
        ASSERT_TRUE(timers->wakeTimer(queue, timer, 0));
        ASSERT_TRUE(waitFor([&] { return ticks.load() == round; })) << round;
        // The tick has returned once its thread waits again.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const long before = wakeUpsOf(tid);
        ASSERT_GE(before, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_LE(wakeUpsOf(tid) - before, 1) << "round " << round;
        EXPECT_EQ(ticks.load(), round);
    }
    EXPECT_TRUE(timers->deleteQueue(queue, true));
}

// A wake gives a sleeping timer its due time and leaves a ticking one alone; a change to
// kTimerDueNever puts it to sleep with its period kept for the wake.
TEST(SleepingTimer, TheFakeSleepsWakesAndLeavesTickingTimersAlone) {
    FakeTimerQueues fake;
    const TimerQueueHandle queue = fake.createQueue();
    int asleepTicks = 0, tickingTicks = 0;
    const TimerHandle asleep = fake.createTimer(queue, [&] { ++asleepTicks; }, kTimerDueNever, 16, 0);
    const TimerHandle ticking = fake.createTimer(queue, [&] { ++tickingTicks; }, 10, 16, 0);
    EXPECT_TRUE(fake.timer(asleep).asleep);
    EXPECT_FALSE(fake.timer(ticking).asleep);

    fake.advance(60000);
    EXPECT_EQ(asleepTicks, 0);
    const int ticked = tickingTicks;

    EXPECT_TRUE(fake.wakeTimer(queue, ticking, 0));  // not asleep: its time stays
    fake.advance(0);
    EXPECT_EQ(tickingTicks, ticked);
    EXPECT_EQ(fake.timer(ticking).changes, 0u);

    EXPECT_TRUE(fake.wakeTimer(queue, asleep, 0));
    EXPECT_FALSE(fake.timer(asleep).asleep);
    fake.advance(0);
    EXPECT_EQ(asleepTicks, 1);
    fake.advance(16);
    EXPECT_EQ(asleepTicks, 2);  // ticking with its period

    EXPECT_TRUE(fake.changeTimer(queue, asleep, kTimerDueNever, 16));
    EXPECT_TRUE(fake.timer(asleep).asleep);
    fake.advance(1000);
    EXPECT_EQ(asleepTicks, 2);

    TimerQueueHandle other = fake.createQueue();
    EXPECT_FALSE(fake.wakeTimer(other, asleep, 0));  // not this queue's
    EXPECT_TRUE(fake.deleteTimer(queue, asleep, false));
    EXPECT_FALSE(fake.wakeTimer(queue, asleep, 0));  // deleted
}

/*
 * Runs timer queues through their contract twice: on real threads, and on a fake whose clock moves
 * only when a test moves it. Real ticks run beside the test body, so the tests meet them through
 * events and polled atomics, and a short pause gives an unwanted tick the chance to show itself.
 * Many callbacks capture locals by reference, so their ticks have to be over before the test body
 * returns, which is often the job of a waiting delete. The last test checks which back end the
 * shared accessor hands out.
 */
#include "platform/core/timer_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/fake/fake_timer_queue.h"
#include "platform/core/sync.h"
#include "test_support.h"

using namespace platform;
using testsupport::waitFor;
using std::chrono::milliseconds;

namespace {

void pause(int ms) { std::this_thread::sleep_for(milliseconds(ms)); }

class RealTimerQueue : public ::testing::Test {
protected:
    // Destroyed with the fixture, after the locals of the test body. Destroying it therefore comes
    // too late to protect locals that a callback still uses.
    std::shared_ptr<TimerQueues> timers = makeThreadTimerQueues();
};

}  // namespace

TEST_F(RealTimerQueue, PeriodicTimerTicksWithoutOverlappingItself) {
    TimerQueueHandle queue = timers->createQueue();
    ASSERT_NE(queue, 0u);
    std::atomic<int> ticks{0}, inside{0}, overlaps{0};
    // Each tick outlasts the period: a tick must still never start while the last one runs.
    TimerHandle timer = timers->createTimer(queue, [&] {
        // fetch_add gives the count before the add: 0 when the tick is alone, 1 or more when
        // another is still inside.
        if (inside.fetch_add(1) != 0) ++overlaps;
        pause(3);
        inside.fetch_sub(1);
        // Counted as the tick's last step, so five ticks seen below are five whole ones.
        ++ticks;
    }, 0, 1, WT_EXECUTELONGFUNCTION | WT_TRANSFER_IMPERSONATION | WT_EXECUTEINUITHREAD);
    ASSERT_NE(timer, 0u);
    ASSERT_TRUE(waitFor([&] { return ticks.load() >= 5; }));
    EXPECT_TRUE(timers->deleteTimer(queue, timer, true));
    // No tick is running any more, so this count is final. The 20 ms that follow leave room for
    // several ticks of about 3 ms each if the timer were still live.
    int after = ticks.load();
    pause(20);
    EXPECT_EQ(ticks.load(), after) << "a tick started after the waiting delete returned";
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_TRUE(timers->deleteQueue(queue, true));
}

TEST_F(RealTimerQueue, DeleteWithWaitReturnsOnlyAfterTheRunningTick) {
    ManualResetEvent tickStarted, releaseTick;
    std::atomic<bool> tickEnded{false};
    TimerHandle timer = timers->createTimer(kDefaultTimerQueue, [&] {
        tickStarted.set();
        releaseTick.wait();
        tickEnded = true;
    }, 0, 1000, 0);
    ASSERT_NE(timer, 0u);
    ASSERT_TRUE(tickStarted.waitFor(milliseconds(10000)));

    std::atomic<bool> deleteReturned{false};
    // A plain bool will do: the deleter thread writes it and the test reads it only after the
    // join.
    bool endedWhenReturned = false;
    std::thread deleter([&] {
        EXPECT_TRUE(timers->deleteTimer(kDefaultTimerQueue, timer, true));
        // Sampled as soon as the delete returns. If the delete came back before the tick ended,
        // this would store false and the last check would fail.
        endedWhenReturned = tickEnded.load();
        deleteReturned = true;
    });
    pause(50);  // give the delete time to reach its wait
    // The tick is held until releaseTick is set, so a delete that really waits cannot have
    // returned yet, however slow the machine is.
    EXPECT_FALSE(deleteReturned.load());
    releaseTick.set();
    deleter.join();
    EXPECT_TRUE(endedWhenReturned);
}

TEST_F(RealTimerQueue, DeleteWithoutWaitReturnsAtOnceAndNoNewTickStarts) {
    // The tick outlives the test body's wait, so what it touches lives in shared state.
    struct State {
        ManualResetEvent tickStarted, releaseTick;
        std::atomic<int> ticks{0};
    };
    auto s = std::make_shared<State>();
    // The callback takes its own share of the state, so the events stay valid for as long as the
    // callback exists.
    TimerHandle timer = timers->createTimer(kDefaultTimerQueue, [s] {
        ++s->ticks;
        s->tickStarted.set();
        s->releaseTick.wait();
    }, 0, 1, 0);
    ASSERT_TRUE(s->tickStarted.waitFor(milliseconds(10000)));
    EXPECT_TRUE(timers->deleteTimer(kDefaultTimerQueue, timer, false));  // the tick still runs
    s->releaseTick.set();
    pause(30);
    // With a period of 1 ms, a live timer would have ticked again during the pause. The one tick
    // counted is the one that was running when the delete was made.
    EXPECT_EQ(s->ticks.load(), 1);
    EXPECT_FALSE(timers->deleteTimer(kDefaultTimerQueue, timer, false));  // already gone
}

TEST_F(RealTimerQueue, DeleteFromInsideItsOwnTickDoesNotDeadlock) {
    TimerQueueHandle queue = timers->createQueue();
    std::atomic<TimerHandle> self{0};
    std::atomic<int> ticks{0};
    std::atomic<bool> deleted{false};
    // The first tick may start before the returned handle is stored in self, so the callback spins
    // until it sees a value other than 0.
    self = timers->createTimer(queue, [&] {
        ++ticks;
        while (self.load() == 0) std::this_thread::yield();
        // A waiting delete made by the tick itself: waiting for this tick to end would never
        // finish, so the call has to return while the tick still runs.
        if (!deleted) deleted = timers->deleteTimer(queue, self, true);
    }, 5, 1, 0);
    ASSERT_TRUE(waitFor([&] { return deleted.load(); }));
    pause(20);
    EXPECT_EQ(ticks.load(), 1);
    // Deleting the queue from inside one of its timers' ticks does not deadlock either.
    std::atomic<bool> queueDeleted{false};
    timers->createTimer(queue, [&] {
        if (!queueDeleted) queueDeleted = timers->deleteQueue(queue, true);
    }, 0, 1, 0);
    EXPECT_TRUE(waitFor([&] { return queueDeleted.load(); }));
}

// A waiting delete returns with the callback gone, as if the thread had been joined: what the
// callback holds is let go by then.
TEST_F(RealTimerQueue, AWaitingDeleteReturnsWithTheCallbackReleased) {
    auto held = std::make_shared<int>(0);
    std::atomic<int> ticks{0};
    TimerHandle timer = timers->createTimer(kDefaultTimerQueue, [held, &ticks] { ++ticks; }, 0, 1, 0);
    ASSERT_NE(timer, 0u);
    ASSERT_TRUE(waitFor([&] { return ticks.load() >= 2; }));
    EXPECT_TRUE(timers->deleteTimer(kDefaultTimerQueue, timer, true));
    // Only the test's own reference is left. While any copy of the callback lived, its captured
    // pointer would keep the count at 2 or more.
    EXPECT_EQ(held.use_count(), 1);
}

TEST_F(RealTimerQueue, DeletingAQueueStopsAllItsTimersButNoOthers) {
    TimerQueueHandle doomed = timers->createQueue();
    TimerQueueHandle other = timers->createQueue();
    std::atomic<int> a{0}, b{0}, c{0};
    timers->createTimer(doomed, [&] { ++a; }, 0, 1, 0);
    timers->createTimer(doomed, [&] { ++b; }, 0, 1, 0);
    TimerHandle keep = timers->createTimer(other, [&] { ++c; }, 0, 1, 0);
    // Each timer must have ticked once before the delete, or a count that stands still afterwards
    // would prove nothing.
    ASSERT_TRUE(waitFor([&] { return a > 0 && b > 0 && c > 0; }));

    EXPECT_TRUE(timers->deleteQueue(doomed, true));
    // Read after the waiting delete, so a and b are final here while c still grows.
    int a0 = a, b0 = b, c0 = c;
    // Further ticks of c serve as the clock: in the time it takes c to pass c0 + 5, the other two,
    // with the same 1 ms period, would have ticked too if they were live.
    EXPECT_TRUE(waitFor([&] { return c > c0 + 5; }));
    EXPECT_EQ(a.load(), a0);
    EXPECT_EQ(b.load(), b0);
    EXPECT_EQ(timers->createTimer(doomed, [] {}, 0, 1, 0), 0u);  // the queue is gone
    EXPECT_FALSE(timers->deleteQueue(doomed, true));
    EXPECT_TRUE(timers->deleteTimer(other, keep, true));
    // No wait is needed: the only timer on this queue went with a waiting delete just above, so no
    // tick is left that could touch c.
    EXPECT_TRUE(timers->deleteQueue(other, false));
}

TEST_F(RealTimerQueue, ASlowTimerDoesNotStallTimersOnOtherQueues) {
    TimerQueueHandle slowQueue = timers->createQueue();
    TimerQueueHandle fastQueue = timers->createQueue();
    ManualResetEvent slowRunning, releaseSlow;
    std::atomic<int> fast{0};
    timers->createTimer(slowQueue, [&] {
        slowRunning.set();
        releaseSlow.wait();
    }, 0, 16, 0);
    // From here the slow tick is known to be blocked, and it stays so until releaseSlow is set, so
    // the ten fast ticks are counted while it runs.
    ASSERT_TRUE(slowRunning.waitFor(milliseconds(10000)));
    timers->createTimer(fastQueue, [&] { ++fast; }, 0, 1, 0);
    EXPECT_TRUE(waitFor([&] { return fast.load() >= 10; }));
    // Has to come before the waiting delete of slowQueue, which would otherwise wait for a tick
    // that never ends.
    releaseSlow.set();
    EXPECT_TRUE(timers->deleteQueue(slowQueue, true));
    EXPECT_TRUE(timers->deleteQueue(fastQueue, true));
}

TEST_F(RealTimerQueue, OneShotTimersAndBadArguments) {
    std::atomic<int> once{0}, onlyOnceFlag{0}, context{0};
    timers->createTimer(kDefaultTimerQueue, [&] { ++once; }, 0, 0, 0);
    // The flag outweighs the period: 1 ms is given, yet a single tick is expected.
    timers->createTimer(kDefaultTimerQueue, [&] { ++onlyOnceFlag; }, 0, 1, WT_EXECUTEONLYONCE);
    TimerHandle withContext = timers->createTimer(
        kDefaultTimerQueue, [](void* p) { ++*static_cast<std::atomic<int>*>(p); }, &context, 0, 0,
        0);
    ASSERT_NE(withContext, 0u);
    ASSERT_TRUE(waitFor([&] { return once == 1 && onlyOnceFlag == 1 && context == 1; }));
    pause(20);
    EXPECT_EQ(once.load(), 1);
    EXPECT_EQ(onlyOnceFlag.load(), 1);

    EXPECT_EQ(timers->createTimer(12345, [] {}, 0, 1, 0), 0u);          // unknown queue
    // An empty callback is refused with handle 0, both in this form and in the one with a context
    // pointer.
    EXPECT_EQ(timers->createTimer(kDefaultTimerQueue, TimerCallback{}, 0, 1, 0), 0u);
    EXPECT_EQ(timers->createTimer(kDefaultTimerQueue, TimerProcedure{}, nullptr, 0, 1, 0), 0u);
    EXPECT_FALSE(timers->deleteQueue(kDefaultTimerQueue, true));        // always there
    TimerQueueHandle queue = timers->createQueue();
    // The refused delete must leave the timer in place: the next line deletes it through its right
    // queue. A one-shot timer that has ticked keeps its handle until then.
    EXPECT_FALSE(timers->deleteTimer(queue, withContext, true));        // not this queue's
    EXPECT_TRUE(timers->deleteTimer(kDefaultTimerQueue, withContext, true));
}

// A change brings a timer's next tick forward (a period far longer than any wait here: only the
// change can make the tick come in time); one made during a tick takes effect right after it.
TEST_F(RealTimerQueue, AChangedTimerTicksAtItsNewTime) {
    constexpr std::uint32_t kLong = 600000;
    TimerQueueHandle queue = timers->createQueue();
    ManualResetEvent inSecondTick, releaseTick;
    std::atomic<int> ticks{0}, overlaps{0}, inside{0};
    TimerHandle timer = timers->createTimer(queue, [&] {
        if (inside.fetch_add(1) != 0) ++overlaps;
        // The second tick is held open, so that the third change below surely falls inside a
        // running tick.
        if (++ticks == 2) {
            inSecondTick.set();
            releaseTick.wait();
        }
        inside.fetch_sub(1);
    }, kLong, kLong, 0);
    ASSERT_NE(timer, 0u);
    EXPECT_TRUE(timers->changeTimer(queue, timer, 0, kLong));
    ASSERT_TRUE(waitFor([&] { return ticks == 1; }));
    // The first tick raises the count before it returns, so this change may still meet it running.
    // The second tick is due at once either way.
    EXPECT_TRUE(timers->changeTimer(queue, timer, 0, kLong));
    ASSERT_TRUE(waitFor([&] { return inSecondTick.isSet(); }));
    EXPECT_TRUE(timers->changeTimer(queue, timer, 0, kLong));  // while the second tick runs
    releaseTick.set();
    EXPECT_TRUE(waitFor([&] { return ticks == 3; }));
    EXPECT_EQ(overlaps.load(), 0);

    TimerQueueHandle other = timers->createQueue();
    EXPECT_FALSE(timers->changeTimer(other, timer, 0, kLong));  // not this queue's
    EXPECT_TRUE(timers->deleteTimer(queue, timer, true));
    EXPECT_FALSE(timers->changeTimer(queue, timer, 0, kLong));  // deleted
    EXPECT_TRUE(timers->deleteQueue(queue, true));
    EXPECT_TRUE(timers->deleteQueue(other, true));
}

TEST(FakeTimerQueue, TimeMovesOnlyWhenTheTestMovesIt) {
    FakeTimerQueues fake;
    std::vector<std::string> log;
    TimerQueueHandle queue = fake.createQueue();
    TimerHandle periodic = fake.createTimer(queue, [&] { log.push_back("p"); }, 0, 16, 0x112);
    fake.createTimer(queue, [&] { log.push_back("once"); }, 20, 0, 0);
    fake.createTimer(kDefaultTimerQueue, [&] { log.push_back("late"); }, 40, 0, 0);
    EXPECT_TRUE(log.empty());

    // A step of 0 runs what is due now. Creating a timer with due time 0 does not tick it by
    // itself, as the empty log shows.
    fake.advance(0);
    EXPECT_EQ(log, (std::vector<std::string>{"p"}));
    fake.advance(32);  // p at 16 and 32, once at 20, in time order
    EXPECT_EQ(log, (std::vector<std::string>{"p", "p", "once", "p"}));
    EXPECT_EQ(fake.nowMs(), 32u);

    // Changed: due again now, then every 10 ms.
    EXPECT_TRUE(fake.changeTimer(queue, periodic, 0, 10));
    // The change was made at 32 with due time 0, so the fourth p comes at 32 as well, without the
    // clock moving.
    fake.advance(0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "p"), 4);
    // The clock goes from 32 to 42: late runs on the way at 40, and the fifth p comes at 42.
    fake.advance(10);
    EXPECT_EQ(std::count(log.begin(), log.end(), "p"), 5);
    EXPECT_EQ(fake.timer(periodic).changes, 1u);

    EXPECT_TRUE(fake.deleteTimer(queue, periodic, true));
    EXPECT_FALSE(fake.changeTimer(queue, periodic, 0, 10));
    fake.advance(100);
    EXPECT_EQ(std::count(log.begin(), log.end(), "late"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "p"), 5);

    // The record can still be read after the delete. It holds the changed period of 10 instead of
    // the first 16, and five ticks: at 0, 16, 32, 32 again and 42.
    auto record = fake.timer(periodic);
    EXPECT_EQ(record.flags, 0x112u);
    EXPECT_EQ(record.periodMs, 10u);
    EXPECT_EQ(record.ticks, 5u);
    EXPECT_TRUE(record.deleted);
    EXPECT_TRUE(record.deleteWaited);
}

TEST(FakeTimerQueue, TickAllQueueDeletionAndScriptedFailure) {
    FakeTimerQueues fake;
    int a = 0, b = 0;
    TimerQueueHandle q1 = fake.createQueue();
    TimerQueueHandle q2 = fake.createQueue();
    fake.createTimer(q1, [&] { ++a; }, 1000, 16, 0);
    fake.createTimer(q2, [&] { ++b; }, 1000, 16, 0);
    fake.tickAll();  // regardless of their due time
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);

    EXPECT_TRUE(fake.deleteQueue(q1, false));
    fake.tickAll();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(fake.liveTimers().size(), 1u);
    EXPECT_TRUE(fake.queues()[0].deleted);
    EXPECT_FALSE(fake.queues()[0].deleteWaited);

    // Lets a test play a system that refuses new queues and timers: creation returns 0 until this
    // is switched off.
    fake.setFailCreates(true);
    EXPECT_EQ(fake.createQueue(), 0u);
    EXPECT_EQ(fake.createTimer(q2, [] {}, 0, 16, 0), 0u);
    fake.setFailCreates(false);

    // A tick may delete its own timer.
    TimerHandle self = 0;
    int selfTicks = 0;
    // The fake ticks only when told to, so self is stored before the callback reads it and no spin
    // is needed as with real threads.
    self = fake.createTimer(q2, [&] {
        ++selfTicks;
        fake.deleteTimer(q2, self, true);
    }, 0, 1, 0);
    // Ten periods of 1 ms would give a live timer many more ticks. The delete asks to wait, yet
    // inside its own tick it returns.
    fake.advance(10);
    EXPECT_EQ(selfTicks, 1);
}

TEST(TimerQueueAccessor, DefaultsToTheFakeAndTakesAnInstalledBackEnd) {
    // The back end is shared by the whole process. Null drops whatever was installed before, and
    // the accessor then gives a fake.
    setTimerQueues(nullptr);
    EXPECT_NE(dynamic_cast<FakeTimerQueues*>(timerQueues().get()), nullptr);
    auto real = makeThreadTimerQueues();
    setTimerQueues(real);
    EXPECT_EQ(timerQueues(), real);
    // Puts the default back, so that tests run later in this process do not get real threads.
    setTimerQueues(nullptr);
}

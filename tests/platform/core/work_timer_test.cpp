// Timers that tick only while they have work: asleep without, woken by queued work at once, and never
// left asleep with work waiting, however the work and the tick meet.
#include "platform/core/work_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/fake/fake_timer_queue.h"
#include "test_support.h"

using namespace platform;
using testsupport::waitFor;

namespace {

constexpr std::uint32_t kPeriod = 16;

// Work counted in a queue of numbers, taken whole by each tick; `onLook` runs after each look at it
// (the look's answer given already), standing for whoever queues work just then.
struct Work {
    std::mutex mutex;
    int queued = 0;
    int done = 0;
    int looks = 0;
    std::function<void(int look)> onLook;

    bool waiting() {
        bool answer;
        int look;
        {
            std::lock_guard<std::mutex> lock(mutex);
            answer = queued > 0;
            look = ++looks;
        }
        if (onLook) onLook(look);
        return answer;
    }
    void take() {
        std::lock_guard<std::mutex> lock(mutex);
        done += queued;
        queued = 0;
    }
    void add() {
        std::lock_guard<std::mutex> lock(mutex);
        ++queued;
    }
};

class FakeWorkTimer : public ::testing::Test {
protected:
    TimerHandle Start() {
        return startWorkTimer(fake, queue, slot, [this] { work.take(); }, [this] { return work.waiting(); }, kPeriod,
                              0);
    }
    void Queue() {
        work.add();
        wakeWorkTimer(*fake, queue, slot, 0, kPeriod);
    }
    FakeTimerQueues::TimerRecord Record() { return fake->timer(slot.load()); }

    std::shared_ptr<FakeTimerQueues> fake = std::make_shared<FakeTimerQueues>();
    TimerQueueHandle queue = fake->createQueue();
    std::atomic<TimerHandle> slot{0};
    Work work;
};

}  // namespace

TEST_F(FakeWorkTimer, StartsAsleepUnlessWorkWaits) {
    struct Case {
        int queuedBefore;
        bool asleep;
    };
    for (const Case test : {Case{0, true}, Case{2, false}}) {
        fake = std::make_shared<FakeTimerQueues>();
        queue = fake->createQueue();
        slot = 0;
        work.queued = test.queuedBefore;
        work.done = 0;
        const TimerHandle timer = Start();
        ASSERT_NE(timer, 0u);
        EXPECT_EQ(slot.load(), timer);
        EXPECT_EQ(Record().asleep, test.asleep) << test.queuedBefore;
        fake->advance(0);
        EXPECT_EQ(work.done, test.queuedBefore);
    }
}

// Queued work is taken at the wake's tick; the timer ticks a period more (work that comes often is
// then taken once a period), then sleeps: a minute later it has not ticked again.
TEST_F(FakeWorkTimer, WorkWakesItAtOnceAndItSleepsAfterAnIdleTick) {
    Start();
    fake->advance(1000);
    EXPECT_EQ(Record().ticks, 0u);
    Queue();
    EXPECT_FALSE(Record().asleep);
    fake->advance(0);
    EXPECT_EQ(work.done, 1);
    EXPECT_FALSE(Record().asleep);
    Queue();  // while it ticks on: due now as well
    Queue();
    fake->advance(0);
    EXPECT_EQ(work.done, 3);
    fake->advance(kPeriod);
    EXPECT_TRUE(Record().asleep);
    const std::uint64_t ticks = Record().ticks;
    fake->advance(60000);
    EXPECT_EQ(Record().ticks, ticks);
}

// Work queued (and its wake given) just after the tick's last look found none, before the timer was
// put to sleep: the sleep overrides that wake, and the look made once asleep wakes it again. Work
// queued after that look wakes a sleeping timer by itself.
TEST_F(FakeWorkTimer, WorkQueuedAsTheTickEndsIsNotLeftWaiting) {
    Start();
    // An idle tick looks before it runs, after it, and once the timer sleeps.
    for (int raceAt : {2, 3}) {
        Queue();
        fake->advance(0);  // ticking on, its work done
        const int done = work.done;
        work.looks = 0;
        work.onLook = [&, raceAt](int look) {
            if (look != raceAt) return;
            work.onLook = nullptr;
            Queue();
        };
        fake->advance(kPeriod);  // the idle tick, and the tick its wake brings
        EXPECT_EQ(work.done, done + 1) << "queued after look " << raceAt;
        fake->advance(2 * kPeriod);
        EXPECT_TRUE(Record().asleep) << "queued after look " << raceAt;
    }
}

// The real timers with many threads queueing work while the timer ticks: each piece is taken, none
// waits on a timer left asleep (a long period: only the wakes bring the ticks).
TEST(RealWorkTimer, WorkFromManyThreadsIsAllTaken) {
    auto timers = makeThreadTimerQueues();
    const TimerQueueHandle queue = timers->createQueue();
    std::atomic<TimerHandle> slot{0};
    Work work;
    constexpr std::uint32_t kLongPeriod = 600000;
    ASSERT_NE(startWorkTimer(timers, queue, slot, [&] { work.take(); }, [&] { return work.waiting(); }, kLongPeriod, 0),
              0u);
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
        producers.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                work.add();
                wakeWorkTimer(*timers, queue, slot, 0, kLongPeriod);
                if (i % 50 == 0) std::this_thread::yield();
            }
        });
    for (std::thread& producer : producers) producer.join();
    EXPECT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(work.mutex);
        return work.done == kThreads * kEach;
    }));
    EXPECT_TRUE(timers->deleteQueue(queue, true));
}

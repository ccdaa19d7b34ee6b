// The action worker of the hooks: actions run one at a time in the order they were queued, a
// failing action does not stop the others, and the stop drops what has not begun but lets a
// running action end.
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "features/input/HookActionQueue.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;

TEST(HookActionQueue, RunsInOrderOneAtATimeAndSurvivesFailures) {
    HookActionQueue queue;
    EXPECT_FALSE(queue.Post([] {}));  // not started: dropped
    queue.Start();
    ASSERT_TRUE(queue.Running());

    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(queue.Post([&, i] {
            if (running.fetch_add(1) != 0) overlapped = true;
            if (i % 50 == 7) {
                running.fetch_sub(1);
                throw std::runtime_error("failed");
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                order.push_back(i);
            }
            running.fetch_sub(1);
        }));
    }
    ASSERT_TRUE(queue.WaitIdle(10s));
    EXPECT_FALSE(overlapped);
    std::vector<int> expected;
    for (int i = 0; i < 200; ++i)
        if (i % 50 != 7) expected.push_back(i);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(order, expected);
}

TEST(HookActionQueue, StopLetsTheRunningActionEndAndDropsTheRest) {
    HookActionQueue queue;
    queue.Start();
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> firstEnded{false};
    std::atomic<bool> secondRan{false};
    queue.Post([&] {
        started.set_value();
        released.wait();
        firstEnded = true;
    });
    queue.Post([&] { secondRan = true; });
    started.get_future().wait();

    std::atomic<bool> endedWhenStopReturned{false};
    std::thread stopper([&] {
        queue.Stop();
        endedWhenStopReturned = firstEnded.load();
    });
    ASSERT_TRUE(testsupport::waitFor([&] { return !queue.Running(); }));  // the stop has begun
    release.set_value();
    stopper.join();
    EXPECT_TRUE(endedWhenStopReturned);
    EXPECT_FALSE(secondRan);
    EXPECT_FALSE(queue.Running());
    EXPECT_FALSE(queue.Post([] {}));

    // It can be started again (the hook threads start it anew).
    queue.Start();
    std::atomic<bool> ran{false};
    queue.Post([&] { ran = true; });
    ASSERT_TRUE(queue.WaitIdle(10s));
    EXPECT_TRUE(ran);
}

}  // namespace

/*
 * Checks, with real threads, that a critical section lets its owner in again but shuts others out
 * until each entry has been left, and that a manual-reset event stays set for its waiters until it
 * is reset.
 */
#include "platform/core/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "test_support.h"

using namespace platform;

TEST(CriticalSection, TryEnterFailsOnlyForOtherThreadsWhileHeld) {
    CriticalSection cs;
    cs.enter();
    EXPECT_TRUE(cs.tryEnter());  // the owner may enter again
    cs.leave();
    bool other = true;
    std::thread([&] { other = cs.tryEnter(); }).join();
    // One leave undid only one of the owner's two entries, so the section is still held here.
    EXPECT_FALSE(other);
    cs.leave();
    std::thread([&] {
        other = cs.tryEnter();
        if (other) cs.leave();
    }).join();
    EXPECT_TRUE(other);
}

TEST(ManualResetEvent, SetWakesEveryWaiterAndStaysSetUntilReset) {
    ManualResetEvent event;
    EXPECT_FALSE(event.waitFor(std::chrono::milliseconds(1)));
    std::atomic<int> woken{0};
    std::thread a([&] { event.wait(); ++woken; });
    std::thread b([&] { event.wait(); ++woken; });
    event.set();
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 2);
    EXPECT_TRUE(event.isSet());
    EXPECT_TRUE(event.waitFor(std::chrono::milliseconds(0)));
    event.reset();
    EXPECT_FALSE(event.isSet());
}

// RunAfterDelay: the call comes later, on a thread of its own, also for delays of 0 or less.
#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "features/common/RunAfterDelay.h"
#include "platform/core/sync.h"

namespace {

TEST(RunAfterDelay, CallsOnceOnAnotherThread) {
    for (std::int64_t seconds : {std::int64_t{0}, std::int64_t{-5}}) {
        // Shared with the detached thread, which may still be leaving set() when the wait returns.
        struct Record {
            platform::ManualResetEvent called;
            std::thread::id caller;
        };
        auto record = std::make_shared<Record>();
        RunAfterDelay(seconds, [record] {
            record->caller = std::this_thread::get_id();
            record->called.set();
        });
        ASSERT_TRUE(record->called.waitFor(std::chrono::seconds(10)));
        EXPECT_NE(record->caller, std::this_thread::get_id());
    }
}

TEST(RunAfterDelay, AHugeDelayDoesNotOverflowIntoAnEarlyCall) {
    static std::atomic<bool> called{false};  // the sleeping thread outlives this test
    RunAfterDelay(std::numeric_limits<std::int64_t>::max(), [] { called = true; });
    auto control = std::make_shared<platform::ManualResetEvent>();
    RunAfterDelay(0, [control] { control->set(); });
    ASSERT_TRUE(control->waitFor(std::chrono::seconds(10)));
    EXPECT_FALSE(called);
}

}  // namespace

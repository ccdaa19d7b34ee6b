// Several threads use the store at once: nothing is lost, and deleting the lock while they run
// makes the later calls do nothing, without a crash.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "config_sandbox.h"

namespace {

// Both tests drive the store's free functions from several threads inside one sandbox, and both
// join every thread before their final checks. The first gives each thread its own key group, so
// each value can be checked right after its write and again at the end. The second races calls
// against the lock's deletion, then compares the stored text around one more write.
TEST(ConfigStoreThreads, WritersOfDifferentKeysLoseNothing) {
    ConfigSandbox sandbox;
    constexpr int kThreads = 6, kWrites = 15;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kWrites; ++i) {
                WriteConfigLong(wxString::Format("/T%d/k%d", t, i), t * 1000 + i);
                // The written values run from 0 to 5014, so the default of -1 can never pass for
                // one of them.
                std::int32_t back = -1;
                ReadConfigLong(wxString::Format("/T%d/k%d", t, i), back, -1);
                EXPECT_EQ(back, t * 1000 + i);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kWrites; ++i) {
            std::int32_t value = -1;
            EXPECT_TRUE(ReadConfigLong(wxString::Format("/T%d/k%d", t, i), value, -1));
            EXPECT_EQ(value, t * 1000 + i);
        }
}

TEST(ConfigStoreThreads, DeletingTheLockWhileCallsRunIsSafe) {
    ConfigSandbox sandbox;
    WriteConfigLong("/Text/size", 60);
    std::atomic<bool> lockGone{false};
    std::atomic<int> callsAfterwards{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                // Sampled before the calls: the flag is set after the deletion returns, so a true
                // value proves that both calls below began without the lock.
                const bool gone = lockGone.load();
                std::int32_t size = 0;
                const bool read = ReadConfigLong("/Text/size", size, 40);
                WriteConfigLong(wxString::Format("/W/t%d", t), i);
                if (gone) {
                    // Once the lock is gone no call reads anything.
                    EXPECT_FALSE(read);
                    // The stored value is 60 and the variable began at 0, so 40 can only be the
                    // default passed in.
                    EXPECT_EQ(size, 40);
                    ++callsAfterwards;
                }
            }
        });
    }
    std::this_thread::yield();
    DeleteConfigLock();
    lockGone = true;
    for (auto& thread : threads) thread.join();
    const std::string settled = sandbox.stored();
    WriteConfigLong("/Text/size", 99);
    EXPECT_EQ(sandbox.stored(), settled);
}

}  // namespace

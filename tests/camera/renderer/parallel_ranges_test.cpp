// The renderer's row loops on the process's pool: every index once, in pieces of at least the grain,
// shared among threads; an exception reaches the caller once the pieces begun have ended; several
// callers at once and a call from inside a piece each get all of their own range.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "camera/renderer/ParallelRanges.h"

namespace {

using namespace std::chrono_literals;

// Checks ParallelFor by counting how often each index is visited. Visits keeps one atomic counter
// per index, so pieces on different threads may add to it without a lock; EachOnce is meant to be
// read after ParallelFor has returned, and is true for an empty range. The tests pass lambdas that
// add their piece to a Visits and then look at the counts, at the list of pieces or at the threads
// involved. Other state shared by the pieces is either atomic or guarded by a local mutex.
struct Visits {
    // The parameters hide the members of the same name in the initialisers. A reversed range such
    // as 5..3 gets no counters instead of a negative size.
    explicit Visits(int begin, int end) : begin(begin), counts(end > begin ? end - begin : 0) {}
    void Add(int first, int end) {
        // Slots are offset by begin, so in the range -50..50 index -50 uses slot 0.
        for (int i = first; i < end; ++i) ++counts[i - begin];
    }
    bool EachOnce() const {
        for (const auto& count : counts)
            if (count != 1) return false;
        return true;
    }
    int begin;
    std::vector<std::atomic<int>> counts;
};

}  // namespace

TEST(ParallelRangesTest, EveryIndexOnceInPiecesOfAtLeastTheGrain) {
    struct Case {
        int begin, end, grain;
    };
    // The rows include empty and reversed ranges, a negative start, a grain of 0 and ranges that
    // leave a remainder: 7..1000 has 993 indices, 62 x 16 + 1. With grain 1000 over 100 indices,
    // one piece must cover everything.
    const Case cases[] = {
        {0, 0, 1},    {5, 3, 1},     {0, 1, 1},       {0, 1080, 1}, {0, 1080, 32}, {7, 1000, 16},
        {-50, 50, 1}, {0, 100, 1000}, {0, 13, 0},     {0, 68, 17},  {3, 4099, 5},
    };
    for (const Case& c : cases) {
        Visits visits(c.begin, c.end);
        std::mutex mutex;
        std::vector<std::pair<int, int>> pieces;
        ParallelFor(c.begin, c.end, c.grain, [&](int first, int end) {
            visits.Add(first, end);
            // The vector is not atomic as the counters are, so pieces that end at the same time
            // must take turns.
            std::lock_guard<std::mutex> lock(mutex);
            pieces.emplace_back(first, end);
        });
        EXPECT_TRUE(visits.EachOnce()) << c.begin << ".." << c.end << " grain " << c.grain;
        for (const auto& [first, end] : pieces) {
            EXPECT_LT(first, end);
            // The piece that reaches the end of the range may be shorter than the grain, as it
            // takes what is left.
            if (end != c.end) {
                EXPECT_GE(end - first, c.grain) << first << ".." << end;
            }
        }
        // EachOnce holds trivially here, so this is the check that the body was never called for
        // an empty range.
        if (c.end <= c.begin) {
            EXPECT_TRUE(pieces.empty());
        }
    }
}

TEST(ParallelRangesTest, PiecesRunOnSeveralThreadsAtOnce) {
    if (ParallelThreads() < 2) GTEST_SKIP() << "one processor";
    // Each piece waits (boundedly) until pieces are running on two threads at the same time.
    std::mutex mutex;
    // Holds the threads that are inside a piece right now. Each thread removes itself at the end,
    // so a size of 2 means two at once and not one after the other.
    std::set<std::thread::id> inside;
    std::atomic<bool> together{false};
    ParallelFor(0, 64, 1, [&](int, int) {
        {
            // The inner scope releases the lock before the wait; held any longer, it would keep
            // the second thread from entering.
            std::lock_guard<std::mutex> lock(mutex);
            inside.insert(std::this_thread::get_id());
            if (inside.size() >= 2) together = true;
        }
        // The limit turns a pool that runs pieces one at a time into a failed expectation instead
        // of a hang.
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (!together && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
        std::lock_guard<std::mutex> lock(mutex);
        inside.erase(std::this_thread::get_id());
    });
    EXPECT_TRUE(together);
}

TEST(ParallelRangesTest, AnExceptionReachesTheCallerAfterThePiecesBegunHaveEnded) {
    std::atomic<int> running{0};
    try {
        ParallelFor(0, 256, 1, [&](int first, int) {
            ++running;
            std::this_thread::sleep_for(1ms);
            // Counted down before the throw, so the throwing piece does not itself keep the count
            // above zero.
            --running;
            if (first == 0) throw std::runtime_error("piece 0");
        });
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "piece 0");
        // The pieces use variables of this stack frame, so ParallelFor must not return or throw
        // while one is still running.
        EXPECT_EQ(running.load(), 0);
    }
    // The pool still works afterwards.
    Visits visits(0, 500);
    ParallelFor(0, 500, 1, [&](int first, int end) { visits.Add(first, end); });
    EXPECT_TRUE(visits.EachOnce());
}

TEST(ParallelRangesTest, SeveralCallersAndNestedCallsEachGetTheirWholeRange) {
    constexpr int kCallers = 4, kRounds = 40;
    std::vector<std::thread> callers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < kCallers; ++t)
        callers.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                // Callers and rounds get different lengths, from 200 to 3 x 37 + 39 + 200 = 350,
                // so a mix-up between ranges shows as a wrong count.
                const int end = 200 + 37 * t + round;
                Visits outer(0, end);
                std::atomic<int> innerWrong{0};
                ParallelFor(0, end, 1, [&](int first, int last) {
                    outer.Add(first, last);
                    // Exactly one piece starts at 0, so each outer call makes one nested call. A
                    // pool in which the nested call waited for a free thread could hang here.
                    if (first != 0) return;
                    Visits inner(0, 300);
                    ParallelFor(0, 300, 1, [&](int a, int b) { inner.Add(a, b); });
                    if (!inner.EachOnce()) ++innerWrong;
                });
                if (!outer.EachOnce() || innerWrong != 0) ++wrong;
            }
        });
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(wrong.load(), 0);
}

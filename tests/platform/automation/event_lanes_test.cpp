// The lanes that keep applications' events apart, and the call deadlines that bound their work.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/automation/call_deadline.h"
#include "platform/automation/event_lanes.h"
#include "test_support.h"

namespace {

using namespace platform;
using namespace std::chrono_literals;
using testsupport::waitFor;

// A gate pieces wait at until it opens (bounded: a test that forgets to open it still ends).
class Gate {
public:
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, 30s, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// What ran, in order.
class Log {
public:
    void add(const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back(what);
    }
    std::vector<std::string> entries() {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_;
    }
    bool has(const std::string& what) {
        for (const auto& e : entries())
            if (e == what) return true;
        return false;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> entries_;
};

EventLanes::Options options(std::size_t laneLimit = 256, std::size_t totalLimit = 1024) {
    EventLanes::Options o;
    o.threads = 3;
    o.laneLimit = laneLimit;
    o.totalLimit = totalLimit;
    o.budget = 30s;
    o.unanswered = 30s;
    return o;
}

// Waits on the calling piece's deadline until it is expired (what a call to a hung application does).
void hangUntilExpired() {
    CallDeadline* deadline = CallDeadline::current();
    waitFor([&] { return deadline && deadline->expired(); }, 30s);
}

TEST(EventLanes, OneLaneKeepsItsOrderWhileAHungLaneHoldsOnlyItself) {
    Log log;
    Gate hung;
    EventLanes lanes(options());
    lanes.push("stopped", [&] {
        log.add("stopped started");
        hung.wait();
    });
    ASSERT_TRUE(waitFor([&] { return log.has("stopped started"); }, 10s));
    for (int i = 0; i < 5; ++i) lanes.push("other", [&, i] { log.add("other " + std::to_string(i)); });
    ASSERT_TRUE(waitFor([&] { return log.has("other 4"); }, 10s));
    const auto entries = log.entries();
    EXPECT_EQ(entries, (std::vector<std::string>{"stopped started", "other 0", "other 1", "other 2", "other 3",
                                                  "other 4"}));
    hung.open();
    EXPECT_TRUE(lanes.waitIdle(10s));
}

TEST(EventLanes, APriorityLaneIsServedWhileEveryOrdinaryLaneHangs) {
    Log log;
    Gate hung;
    EventLanes lanes(options());
    for (const char* name : {"a", "b", "c", "d"})
        lanes.push(name, [&, name] {
            log.add(name);
            hung.wait();
        });
    ASSERT_TRUE(waitFor([&] { return log.entries().size() >= 2; }, 10s));  // the ordinary threads are taken
    lanes.push("focus", [&] { log.add("focus"); }, {}, true);
    EXPECT_TRUE(waitFor([&] { return log.has("focus"); }, 10s));
    hung.open();
    EXPECT_TRUE(lanes.waitIdle(10s));
}

// A newer focus drops the queued ones; the one under way is cut short when it waits on another
// source, and let finish when it is of the same one.
// Of the newest focus's own source, the gain queued last is kept: Qt focuses an item and then its
// list, and the list's gain is read knowing the item's.
TEST(EventLanes, ANewerFocusDropsTheQueuedOnesAndCutsShortOneOfAnotherSource) {
    struct Case {
        const char* newestKey;
        std::vector<std::string> ran;
        std::uint64_t superseded;
    };
    const Case cases[] = {
        {"other application", {"first started", "first cut short", "newest"}, 2},
        {"application", {"first started", "first finished", "third", "newest"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newestKey);
        Log log;
        Gate finish;
        EventLanes lanes(options());
        lanes.push("focus", [&] {
            log.add("first started");
            CallDeadline* deadline = CallDeadline::current();
            // Either the deadline ends or the test lets the piece finish.
            waitFor([&] { return deadline->expired() || log.has("let finish"); }, 30s);
            log.add(deadline->expired() ? "first cut short" : "first finished");
        }, "application", true, true);
        ASSERT_TRUE(waitFor([&] { return log.has("first started"); }, 10s));
        lanes.push("focus", [&] { log.add("second"); }, "application", true, false);
        lanes.push("focus", [&] { log.add("other"); }, "other", true, false);
        lanes.push("focus", [&] { log.add("third"); }, "application", true, false);
        lanes.push("focus", [&] { log.add("newest"); }, c.newestKey, true, true);
        EXPECT_EQ(lanes.counts().superseded, c.superseded);
        if (!log.has("first cut short")) {
            // Not cut short: still running until let go.
            EXPECT_FALSE(log.has("newest"));
            log.add("let finish");
        }
        ASSERT_TRUE(lanes.waitIdle(10s));
        std::vector<std::string> ran;
        for (const auto& e : log.entries())
            if (e != "let finish") ran.push_back(e);
        EXPECT_EQ(ran, c.ran);
    }
}

TEST(EventLanes, ABurstOfOneKeyRunsOnceAsItsNewest) {
    Log log;
    Gate busy;
    EventLanes lanes(options());
    lanes.push("app", [&] {
        log.add("busy");
        busy.wait();
    });
    ASSERT_TRUE(waitFor([&] { return log.has("busy"); }, 10s));
    for (int i = 0; i < 5; ++i) lanes.push("app", [&, i] { log.add("name " + std::to_string(i)); }, "name/label");
    lanes.push("app", [&] { log.add("children"); }, "children/box");
    busy.open();
    ASSERT_TRUE(lanes.waitIdle(10s));
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"busy", "name 4", "children"}));
    EXPECT_EQ(lanes.counts().coalesced, 4u);
}

// A flood beyond the bounds: the oldest ordinary pieces go, the queue never grows past its bound,
// the focus is kept.
TEST(EventLanes, AFloodKeepsTheQueueWithinItsBoundsAndKeepsTheFocus) {
    struct Case {
        const char* what;
        std::size_t laneLimit, totalLimit;
        int lanes, perLane;
        std::uint64_t dropped;
    };
    const Case cases[] = {
        {"one lane past its limit", 8, 100, 1, 20, 12},
        {"many lanes past the total", 8, 16, 4, 6, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log log;
        Gate busy;
        EventLanes::Options o = options(c.laneLimit, c.totalLimit);
        o.threads = 2;  // one ordinary thread, held below
        EventLanes lanes(o);
        lanes.push("busy", [&] {
            log.add("busy");
            busy.wait();
        });
        ASSERT_TRUE(waitFor([&] { return log.has("busy"); }, 10s));
        lanes.push("focus", [&] {
            log.add("focus");
            busy.wait();
        }, {}, true);
        ASSERT_TRUE(waitFor([&] { return log.has("focus"); }, 10s));
        lanes.push("focus", [&] { log.add("focus again"); }, {}, true);
        for (int l = 0; l < c.lanes; ++l)
            for (int i = 0; i < c.perLane; ++i)
                lanes.push("app" + std::to_string(l), [&, l, i] { log.add(std::to_string(l) + "/" + std::to_string(i)); });
        const auto counts = lanes.counts();
        EXPECT_LE(counts.mostQueued, c.totalLimit);
        EXPECT_EQ(counts.dropped, c.dropped);
        busy.open();
        ASSERT_TRUE(lanes.waitIdle(10s));
        EXPECT_TRUE(log.has("focus again"));
        // What was kept of each lane is its newest.
        EXPECT_TRUE(log.has(std::to_string(c.lanes - 1) + "/" + std::to_string(c.perLane - 1)));
        EXPECT_FALSE(log.has("0/0"));
    }
}

TEST(EventLanes, EndingWhileAPieceHangsExpiresItAndDropsTheQueue) {
    Log log;
    auto lanes = std::make_unique<EventLanes>(options());
    lanes->push("stopped", [&] {
        log.add("hanging");
        hangUntilExpired();
    });
    lanes->push("stopped", [&] { log.add("never"); });
    ASSERT_TRUE(waitFor([&] { return log.has("hanging"); }, 10s));
    const auto start = std::chrono::steady_clock::now();
    lanes.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);  // not the piece's 30 s budget
    EXPECT_FALSE(log.has("never"));
}

TEST(CallDeadline, TheEarlierEndHoldsAndUnansweredWaitsAreCharged) {
    EXPECT_FALSE(CallDeadline::remainingOnThisThread().has_value());
    {
        CallDeadline outer(10s, 10s);
        EXPECT_GT(*CallDeadline::remainingOnThisThread(), 5s);
        {
            CallDeadline inner(20s, 300ms);
            EXPECT_LE(*CallDeadline::remainingOnThisThread(), 300ms);
            EXPECT_FALSE(inner.anyUnanswered());
            CallDeadline::chargeUnanswered(250ms);
            EXPECT_TRUE(inner.anyUnanswered());
            EXPECT_TRUE(outer.anyUnanswered());
            EXPECT_LE(*CallDeadline::remainingOnThisThread(), 50ms);
            CallDeadline::chargeUnanswered(100ms);
            EXPECT_EQ(*CallDeadline::remainingOnThisThread(), 0ms);
            EXPECT_TRUE(inner.expired());
        }
        // The outer deadline was charged the same waits, not expired by the inner one.
        EXPECT_FALSE(outer.expired());
        EXPECT_GT(*CallDeadline::remainingOnThisThread(), 5s);
    }
    EXPECT_FALSE(CallDeadline::remainingOnThisThread().has_value());
}

// Shortening only ever brings the end nearer; to nothing, it expires at once.
TEST(CallDeadline, ShorteningBringsTheEndNearerOnly) {
    CallDeadline deadline(10s);
    deadline.shorten(30s);
    EXPECT_GT(*CallDeadline::remainingOnThisThread(), 5s);
    deadline.shorten(50ms);
    EXPECT_LE(*CallDeadline::remainingOnThisThread(), 50ms);
    EXPECT_TRUE(waitFor([&] { return deadline.expired(); }, 10s));
    CallDeadline fresh(10s);
    fresh.shorten(0ms);
    EXPECT_TRUE(fresh.expired());
}

TEST(CallDeadline, ExpiringCancelsWaitsAndShutDownEndsEveryDeadline) {
    std::atomic<int> cancelled{0};
    {
        CallDeadline deadline(10s);
        CallDeadline::Waiting waiting([&] { ++cancelled; });
        deadline.expire();
        deadline.expire();
        EXPECT_EQ(cancelled.load(), 1);
        // A wait begun after the end is cancelled at once.
        CallDeadline::Waiting late([&] { ++cancelled; });
        EXPECT_EQ(cancelled.load(), 2);
    }
    // Shut-down, from another thread, ends a deadline standing now and those made until resumed.
    std::atomic<bool> standing{false}, ended{false};
    std::thread worker([&] {
        CallDeadline deadline(30s);
        standing = true;
        ended = waitFor([&] { return deadline.expired(); }, 10s);
    });
    ASSERT_TRUE(waitFor([&] { return standing.load(); }, 10s));
    CallDeadline::expireAll();
    worker.join();
    EXPECT_TRUE(ended.load());
    {
        CallDeadline during(30s);
        EXPECT_TRUE(during.expired());
    }
    CallDeadline::resumeAll();
    CallDeadline after(30s);
    EXPECT_FALSE(after.expired());
}

}  // namespace

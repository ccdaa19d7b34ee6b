// The fake WinEvent source: callbacks run on the hooking thread inside its message wait.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/fake/fake_win_events.h"
#include "platform/core/messages.h"
#include "test_support.h"

using namespace platform;
using testsupport::waitFor;

namespace {

// One callback as the worker received it. The thread is recorded inside the callback, so a test
// can tell where it ran; the other fields are the callback's own arguments.
struct Seen {
    std::thread::id thread;
    std::uint32_t event;
    NativeWindowHandle window;
    std::int32_t objectId;
    std::int32_t childId;
};

// A worker thread that installs a hook and then serves its messages until WM_QUIT.
class HookThread {
public:
    // Returns after waiting for the hook to be installed, so a test can raise events at once. The
    // thread is started in the body and not in the initialiser list because thread_ is declared
    // before the mutex, the condition and the list that the thread uses; by now they all exist.
    HookThread(FakeWinEvents& source, std::uint32_t eventMin, std::uint32_t eventMax, bool startPumping = true)
        : source_(source) {
        pumping_ = startPumping;
        thread_ = std::thread([this, eventMin, eventMax] {
            threadId_ = currentThreadId();
            hook_ = source_.setHook(eventMin, eventMax,
                                    [this](WinEventHook, std::uint32_t event, NativeWindowHandle window,
                                           std::int32_t objectId, std::int32_t childId, std::uint32_t, std::uint32_t) {
                                        std::lock_guard<std::mutex> lock(mutex_);
                                        seen_.push_back({std::this_thread::get_id(), event, window, objectId, childId});
                                    });
            // Set after hook_ is written: the constructor reads this atomic flag before anyone
            // calls hook(), which makes the plain hook_ field visible to the test's thread.
            ready_ = true;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // Until pumping is allowed the thread reads no messages, so raised events stay in
                // its queue. The predicate also covers a startPumping() that came before this
                // wait.
                pumpCond_.wait(lock, [this] { return pumping_; });
            }
            Message m;
            while (getNextMessage(m) != 0) dispatchMessage(m);
        });
        waitFor([this] { return ready_.load(); });
    }
    ~HookThread() { stop(); }
    // Lets the thread serve what is queued, then ends it.
    void stop() {
        // Makes a second call harmless, such as the destructor's after a test has called stop()
        // itself.
        if (!thread_.joinable()) return;
        // Must come before the join: a thread still held at the condition would never read
        // WM_QUIT, and join() would wait for ever.
        startPumping();
        postThreadMessage(threadId_, WM_QUIT);
        thread_.join();
    }
    void startPumping() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pumping_ = true;
        }
        pumpCond_.notify_all();
    }
    // Hands out a copy, since the worker may append to the list while the test looks at it.
    std::vector<Seen> seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    // Compare it before stop(): once the thread is joined this is the empty id.
    std::thread::id id() const { return thread_.get_id(); }
    WinEventHook hook() const { return hook_; }
    ThreadId threadId() const { return threadId_; }

private:
    FakeWinEvents& source_;
    std::thread thread_;
    std::atomic<bool> ready_{false};
    std::atomic<ThreadId> threadId_{0};
    WinEventHook hook_ = 0;
    std::mutex mutex_;
    std::condition_variable pumpCond_;
    bool pumping_ = true;
    std::vector<Seen> seen_;
};

}  // namespace

TEST(WinEvents, CallbackRunsOnTheHookingThreadInOrder) {
    FakeWinEvents source;
    HookThread worker(source, winevent::Min, winevent::Max);
    ASSERT_NE(worker.hook(), 0u);

    // raise() returns the number of hooks the event was queued for, not of callbacks already run;
    // hence the wait for two entries before they are examined.
    EXPECT_EQ(source.raise(winevent::ObjectLocationChange, 0x3002, kObjectIdCaret), 1);
    EXPECT_EQ(source.raise(winevent::ObjectTextSelectionChanged, 0x3003, kObjectIdClient, 7), 1);
    ASSERT_TRUE(waitFor([&] { return worker.seen().size() == 2; }));

    auto seen = worker.seen();
    EXPECT_EQ(seen[0].thread, worker.id());
    EXPECT_EQ(seen[1].thread, worker.id());
    EXPECT_EQ(seen[0].event, winevent::ObjectLocationChange);
    EXPECT_EQ(seen[0].window, 0x3002u);
    EXPECT_EQ(seen[0].objectId, kObjectIdCaret);
    EXPECT_EQ(seen[1].event, winevent::ObjectTextSelectionChanged);
    EXPECT_EQ(seen[1].childId, 7);
}

// The range includes both of its ends: ObjectShow is the upper limit of the first hook and still
// reaches it, while SystemDesktopSwitch lies outside and goes only to the hook for everything.
TEST(WinEvents, OnlyHooksWhoseRangeHoldsTheEventGetIt) {
    FakeWinEvents source;
    HookThread objects(source, winevent::ObjectCreate, winevent::ObjectShow);
    HookThread all(source, winevent::Min, winevent::Max);

    EXPECT_EQ(source.raise(winevent::SystemDesktopSwitch, 0, kObjectIdWindow), 1);
    EXPECT_EQ(source.raise(winevent::ObjectShow, 0x10, kObjectIdWindow), 2);
    ASSERT_TRUE(waitFor([&] { return all.seen().size() == 2 && objects.seen().size() == 1; }));
    EXPECT_EQ(objects.seen()[0].event, winevent::ObjectShow);
}

TEST(WinEvents, UnhookDropsEventsAlreadyQueued) {
    FakeWinEvents source;
    // The worker is held back so that the event is certain to be still in the queue when the hook
    // is removed.
    HookThread worker(source, winevent::Min, winevent::Max, /*startPumping=*/false);
    EXPECT_EQ(source.raise(winevent::ObjectShow, 0x10, kObjectIdWindow), 1);  // queued, not yet run
    EXPECT_TRUE(source.unhook(worker.hook()));
    // A hook can be removed once; the second attempt finds nothing and says so.
    EXPECT_FALSE(source.unhook(worker.hook()));
    // Queued calls run before a posted quit, so by the time the worker ends they would have run.
    worker.stop();
    EXPECT_TRUE(worker.seen().empty());
    EXPECT_EQ(source.raise(winevent::ObjectShow, 0x10, kObjectIdWindow), 0);
}

TEST(WinEvents, RefusedHooksAndEndedThreads) {
    FakeWinEvents source;
    source.setRefuseHooks(true);
    // A refused hook is reported as 0, the value a test can check against; an installed one is not
    // 0.
    EXPECT_EQ(source.setHook(winevent::Min, winevent::Max, [](auto...) {}), 0u);
    source.setRefuseHooks(false);
    EXPECT_EQ(source.setHook(winevent::Max, winevent::Min, [](auto...) {}), 0u);  // empty range

    // A hook whose thread has ended gets nothing, and nothing hangs.
    std::thread([&] { source.setHook(winevent::Min, winevent::Max, [](auto...) {}); }).join();
    // Neither refused attempt left an entry. The hook of the ended thread is still listed, yet
    // raise() below does not count it.
    EXPECT_EQ(source.hooks().size(), 1u);
    EXPECT_EQ(source.raise(winevent::ObjectShow, 0x10, kObjectIdWindow), 0);
}

#include "platform/core/messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/sync.h"
#include "test_support.h"

using namespace platform;
using testsupport::waitFor;

namespace {

// A thread running the usual worker loop: every message is recorded, then dispatched.
// `setup` runs on the thread before the loop (create windows, timers).
class LoopThread {
public:
    explicit LoopThread(std::function<void()> setup = {}) {
        std::promise<ThreadId> idPromise;
        auto idFuture = idPromise.get_future();
        thread_ = std::thread([this, setup, idPromise = std::move(idPromise)]() mutable {
            if (setup) setup();
            idPromise.set_value(currentThreadId());
            Message m;
            while (getNextMessage(m) != 0) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    received_.push_back(m);
                }
                dispatchMessage(m);
            }
            quitCode_ = static_cast<int>(m.wParam);
        });
        id_ = idFuture.get();
    }
    ~LoopThread() {
        if (thread_.joinable()) {
            postThreadMessage(id_, WM_QUIT);
            thread_.join();
        }
    }
    ThreadId id() const { return id_; }
    void join() { thread_.join(); }
    std::vector<Message> received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    int quitCode() const { return quitCode_; }

private:
    std::thread thread_;
    ThreadId id_ = 0;
    std::mutex mutex_;
    std::vector<Message> received_;
    int quitCode_ = -1;
};

}  // namespace

TEST(Messages, PostedMessagesArriveInOrderAndPostedQuitEndsTheLoop) {
    LoopThread loop;
    EXPECT_NE(loop.id(), 0u);
    EXPECT_NE(loop.id(), currentThreadId());
    for (std::uint32_t i = 0; i < 200; ++i) {
        ASSERT_TRUE(postThreadMessage(loop.id(), WM_USER + i, i * 2, -static_cast<std::intptr_t>(i)));
    }
    ASSERT_TRUE(postThreadMessage(loop.id(), WM_QUIT, 5));
    loop.join();

    auto got = loop.received();
    ASSERT_EQ(got.size(), 200u);
    for (std::uint32_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].window, 0u);
        EXPECT_EQ(got[i].message, WM_USER + i);
        EXPECT_EQ(got[i].wParam, i * 2);
        EXPECT_EQ(got[i].lParam, -static_cast<std::intptr_t>(i));
    }
    EXPECT_EQ(loop.quitCode(), 5);
    // The thread has ended: its queue is gone.
    EXPECT_FALSE(threadHasQueue(loop.id()));
    EXPECT_FALSE(postThreadMessage(loop.id(), WM_USER));
}

TEST(Messages, QuitRequestComesAfterMessagesAlreadyPosted) {
    // The handler of the first message asks to quit; the second one, already queued, still comes.
    ManualResetEvent go;
    std::vector<std::uint32_t> seen;
    int result = -1;
    Message last;
    ThreadId id = 0;
    std::promise<ThreadId> ready;
    auto readyId = ready.get_future();
    std::thread worker([&, ready = std::move(ready)]() mutable {
        ready.set_value(currentThreadId());
        go.wait();
        Message m;
        while ((result = getNextMessage(m)) != 0) {
            seen.push_back(m.message);
            if (m.message == WM_USER + 1) postQuitMessage(7);
        }
        last = m;
    });
    id = readyId.get();
    postThreadMessage(id, WM_USER + 1);
    postThreadMessage(id, WM_USER + 2);
    go.set();
    worker.join();
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{WM_USER + 1, WM_USER + 2}));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(last.message, WM_QUIT);
    EXPECT_EQ(last.wParam, 7u);
}

TEST(Messages, BlockedThreadWakesForAPostedMessageAndForQuit) {
    LoopThread loop;
    // The loop is (or soon will be) blocked in getNextMessage with nothing queued.
    ASSERT_TRUE(postThreadMessage(loop.id(), WM_USER + 9));
    ASSERT_TRUE(waitFor([&] { return loop.received().size() == 1; }));
    ASSERT_TRUE(postThreadMessage(loop.id(), WM_QUIT));
    loop.join();  // returns only when the quit woke the loop
    EXPECT_EQ(loop.quitCode(), 0);
}

TEST(Messages, SendRunsTheProcedureOnTheOwnerThreadAndReturnsItsResult) {
    std::atomic<MessageWindow> window{0};
    std::thread::id procedureThread;
    std::thread::id ownerThread;
    LoopThread loop([&] {
        ownerThread = std::this_thread::get_id();
        window = createMessageWindow([&](MessageWindow, std::uint32_t msg, std::uintptr_t w,
                                         std::intptr_t l) -> std::intptr_t {
            procedureThread = std::this_thread::get_id();
            return msg == WM_USER + 1 ? static_cast<std::intptr_t>(w) + l : -1;
        });
        // From the owner itself the procedure runs at once, without the loop.
        EXPECT_EQ(sendMessage(window, WM_USER + 1, 1, 1), 2);
    });
    ASSERT_NE(window.load(), 0u);
    EXPECT_EQ(windowThreadId(window), loop.id());

    bool delivered = false;
    EXPECT_EQ(sendMessage(window, WM_USER + 1, 40, 2, &delivered), 42);
    EXPECT_TRUE(delivered);
    EXPECT_EQ(procedureThread, ownerThread);
    // A sent message is run inside getNextMessage, not returned by it.
    EXPECT_TRUE(loop.received().empty());

    // A posted window message is returned and dispatched to the procedure.
    ASSERT_TRUE(postMessage(window, WM_USER + 3, 0, 0));
    ASSERT_TRUE(waitFor([&] { return loop.received().size() == 1; }));
    EXPECT_EQ(loop.received()[0].window, window.load());
}

TEST(Messages, SendToAThreadThatEndedOrEndsFailsWithoutHanging) {
    // Ended before the send: the window went with its thread.
    MessageWindow gone = 0;
    std::thread([&] { gone = createMessageWindow([](auto...) -> std::intptr_t { return 1; }); })
        .join();
    ASSERT_NE(gone, 0u);
    bool delivered = true;
    EXPECT_EQ(sendMessage(gone, WM_USER, 0, 0, &delivered), 0);
    EXPECT_FALSE(delivered);
    EXPECT_FALSE(isMessageWindow(gone));
    EXPECT_FALSE(postMessage(gone, WM_USER));

    // Ending while a send waits for it: the owner never runs a loop and closes its queue.
    for (int round = 0; round < 20; ++round) {
        std::atomic<MessageWindow> window{0};
        std::atomic<bool> sending{false};
        std::thread owner([&] {
            window = createMessageWindow([](auto...) -> std::intptr_t { return 1; });
            waitFor([&] { return sending.load(); });
            closeMessageQueue();
            Message m;
            EXPECT_EQ(getNextMessage(m), 0);  // a closed queue ends any loop at once
        });
        ASSERT_TRUE(waitFor([&] { return window.load() != 0; }));
        std::thread sender([&] {
            sending = true;
            bool ok = true;
            EXPECT_EQ(sendMessage(window, WM_USER, 0, 0, &ok), 0);
            EXPECT_FALSE(ok);
        });
        sender.join();
        owner.join();
    }
}

TEST(Messages, ThreadsSendingToEachOtherDoNotDeadlock) {
    // main -> A; A's procedure sends to B; B's procedure sends back to A while A waits in its send.
    std::atomic<MessageWindow> windowA{0}, windowB{0};
    LoopThread a([&] {
        windowA = createMessageWindow([&](MessageWindow, std::uint32_t msg, std::uintptr_t w,
                                          std::intptr_t) -> std::intptr_t {
            if (msg == WM_USER + 1) return sendMessage(windowB, WM_USER + 2, w) + 1;
            if (msg == WM_USER + 3) return static_cast<std::intptr_t>(w) * 10;
            return 0;
        });
    });
    LoopThread b([&] {
        windowB = createMessageWindow([&](MessageWindow, std::uint32_t msg, std::uintptr_t w,
                                          std::intptr_t) -> std::intptr_t {
            if (msg == WM_USER + 2) return sendMessage(windowA, WM_USER + 3, w) + 100;
            return 0;
        });
    });
    EXPECT_EQ(sendMessage(windowA, WM_USER + 1, 4), 4 * 10 + 100 + 1);
}

TEST(Messages, WindowTimersTickThroughTheLoopAndStopWhenKilled) {
    std::atomic<int> ticksOne{0}, ticksAtKill{-1}, callbackTicks{0};
    std::atomic<bool> done{false};
    MessageWindow window = 0;
    LoopThread loop([&] {
        window = createMessageWindow([&](MessageWindow w, std::uint32_t msg, std::uintptr_t id,
                                         std::intptr_t) -> std::intptr_t {
            if (msg != WM_TIMER) return 0;
            if (id == 1 && ++ticksOne == 3) {
                EXPECT_TRUE(killTimer(w, 1));
                ticksAtKill = ticksOne.load();
                // A slower timer: by its first tick timer 1 would have ticked several times more.
                setTimer(w, 2, 40);
            } else if (id == 2) {
                killTimer(w, 2);
                done = true;
            }
            return 0;
        });
        EXPECT_TRUE(setTimer(window, 1, 2));
        // A timer with a callback: dispatchMessage runs the callback, not the procedure.
        setTimer(window, 3, 2, [&] {
            if (++callbackTicks == 2) killTimer(window, 3);
        });
    });
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    EXPECT_EQ(ticksOne.load(), 3);
    EXPECT_EQ(ticksAtKill.load(), 3);
    EXPECT_TRUE(waitFor([&] { return callbackTicks.load() == 2; }));
    for (const auto& m : loop.received()) {
        if (m.message == WM_TIMER) {
            EXPECT_EQ(m.window, window);
        }
    }
    EXPECT_FALSE(killTimer(window, 1));  // already gone
}

TEST(Messages, RunOnThreadRunsTheCallOnThatThread) {
    LoopThread loop;
    std::thread::id ran;
    std::thread::id loopThread;
    ASSERT_TRUE(runOnThread(loop.id(), [&] { loopThread = std::this_thread::get_id(); }, true));
    EXPECT_NE(loopThread, std::this_thread::get_id());

    std::atomic<bool> queued{false};
    ASSERT_TRUE(runOnThread(loop.id(), [&] { queued = true; }, false));
    EXPECT_TRUE(waitFor([&] { return queued.load(); }));

    // On the calling thread itself a waited call runs at once.
    EXPECT_TRUE(runOnThread(currentThreadId(), [&] { ran = std::this_thread::get_id(); }, true));
    EXPECT_EQ(ran, std::this_thread::get_id());

    ThreadId ended = 0;
    std::thread([&] { ended = currentThreadId(); }).join();
    EXPECT_FALSE(runOnThread(ended, [] {}, true));
    EXPECT_FALSE(runOnThread(ended, [] {}, false));
}

TEST(Messages, DestroyedWindowGetsDestroyMessageAndStopsReceiving) {
    std::vector<std::uint32_t> seen;
    std::thread([&] {
        MessageWindow w = createMessageWindow(
            [&](MessageWindow, std::uint32_t msg, std::uintptr_t, std::intptr_t) -> std::intptr_t {
                seen.push_back(msg);
                if (msg == WM_DESTROY) postQuitMessage(0);
                return 0;
            });
        ASSERT_TRUE(setTimer(w, 1, 1));
        ASSERT_TRUE(postMessage(w, WM_USER));
        ASSERT_TRUE(destroyMessageWindow(w));
        EXPECT_FALSE(isMessageWindow(w));
        EXPECT_FALSE(postMessage(w, WM_USER));
        EXPECT_FALSE(destroyMessageWindow(w));
        // The message posted before the destroy still arrives but reaches no procedure; the
        // timer went with the window; then the quit posted by WM_DESTROY ends the loop.
        Message m;
        int count = 0;
        while (getNextMessage(m) != 0) {
            ++count;
            EXPECT_EQ(m.message, WM_USER);
            EXPECT_EQ(dispatchMessage(m), 0);
        }
        EXPECT_EQ(count, 1);
    }).join();
    EXPECT_EQ(seen, std::vector<std::uint32_t>{WM_DESTROY});
}

TEST(Messages, ClosedQueueRefusesEverything) {
    std::thread([] {
        ThreadId id = currentThreadId();
        EXPECT_TRUE(threadHasQueue(id));
        closeMessageQueue();
        EXPECT_EQ(currentThreadId(), id);
        EXPECT_FALSE(threadHasQueue(id));
        EXPECT_FALSE(postThreadMessage(id, WM_USER));
        EXPECT_EQ(createMessageWindow([](auto...) -> std::intptr_t { return 0; }), 0u);
        EXPECT_FALSE(setTimer(0, 1, 1));
        Message m;
        EXPECT_EQ(getNextMessage(m), 0);
        EXPECT_EQ(m.message, WM_QUIT);
    }).join();
    EXPECT_FALSE(postThreadMessage(0, WM_USER));
}

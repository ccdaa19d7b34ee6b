// Thread names as the system shows them (/proc/self/task/<id>/comm): set as given, cut to the 15
// bytes the kernel keeps, and a missing name changes nothing; the timers' threads carry theirs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "platform/core/thread_name.h"
#include "platform/core/timer_queue.h"
#include "test_support.h"

namespace {

// Reads the entry of the calling thread, so it has to run on the very thread whose name is
// checked. The kernel ends comm with a newline, which is cut off so that names compare exactly.
std::string NameSeenBySystem() {
    std::string name = testsupport::readFile("/proc/self/task/" + std::to_string(::gettid()) + "/comm");
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

}  // namespace

TEST(ThreadName, TheSystemShowsTheNameGiven) {
    struct Case {
        const char* given;
        std::string shown;  // empty: the name the thread had
    };
    const Case cases[] = {
        {"Ondix reader", "Ondix reader"},
        {"exactly fifteen", "exactly fifteen"},
        {"a name longer than the kernel keeps", "a name longer t"},
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        std::string before, after;
        // A fresh thread for each case keeps one case's name out of the next. The null case has no
        // fixed name to expect, so it is held against the name read before the call.
        std::thread([&] {
            before = NameSeenBySystem();
            platform::nameThisThread(c.given);
            after = NameSeenBySystem();
        }).join();
        EXPECT_EQ(after, c.shown.empty() ? before : c.shown) << (c.given ? c.given : "(none)");
    }
}

TEST(ThreadName, ATimersTicksRunOnAThreadNamedForTimers) {
    auto timers = platform::makeThreadTimerQueues();
    const platform::TimerQueueHandle queue = timers->createQueue();
    ASSERT_NE(queue, 0u);
    std::mutex mutex;
    std::string seen;
    const platform::TimerHandle timer = timers->createTimer(
        queue,
        [&] {
            // The tick writes on the timer's thread while the poll below reads on the test's, so
            // both take the lock.
            std::lock_guard<std::mutex> lock(mutex);
            seen = NameSeenBySystem();
        },
        0, 0, platform::WT_EXECUTEDEFAULT);
    ASSERT_NE(timer, 0u);
    EXPECT_TRUE(testsupport::waitFor([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return !seen.empty();
    }));
    // After this waiting delete no tick can still be writing, so the name is read below without
    // the lock.
    timers->deleteQueue(queue, true);
    EXPECT_EQ(seen, "Ondix timer");
}

// The thread of a frame stream: frames handed on in order until it is stopped, the end of a stream
// that can no longer be read told once, and a stop that does not wait for a read the device holds up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>

#include "platform/real/camera/video/stream_thread.h"
#include "test_support.h"

namespace {

using platform::StreamThread;

// A source of numbered frames whose reads the test can hold up, fail, or let through.
struct Source {
    std::mutex mutex;
    std::condition_variable changed;
    int next = 0;            // the frame the next read gives
    int failFrom = 1 << 30;  // reads of this frame and later fail
    bool hold = false;       // reads wait while set
    int readsHeld = 0;       // reads waiting now
    std::vector<int> delivered;
    int ends = 0;
    int current = -1;

    StreamThread::Steps Steps(const std::shared_ptr<Source>& self) {
        StreamThread::Steps steps;
        steps.read = [self] {
            std::unique_lock<std::mutex> lock(self->mutex);
            ++self->readsHeld;
            self->changed.notify_all();
            self->changed.wait(lock, [&] { return !self->hold; });
            --self->readsHeld;
            if (self->next >= self->failFrom) return false;
            self->current = self->next++;
            return true;
        };
        steps.deliver = [self] {
            std::lock_guard<std::mutex> lock(self->mutex);
            self->delivered.push_back(self->current);
            self->changed.notify_all();
        };
        steps.ended = [self] {
            std::lock_guard<std::mutex> lock(self->mutex);
            ++self->ends;
            self->changed.notify_all();
        };
        return steps;
    }
    template <class Pred>
    bool WaitFor(Pred pred) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), pred);
    }
};

TEST(StreamThread, FramesGoOnInOrderUntilStopAndNoneAfter) {
    auto source = std::make_shared<Source>();
    StreamThread thread;
    ASSERT_TRUE(thread.start(source->Steps(source)));
    EXPECT_FALSE(thread.start(source->Steps(source))) << "one thread at a time";
    ASSERT_TRUE(source->WaitFor([&] { return source->delivered.size() >= 5; }));
    thread.stop();
    EXPECT_EQ(source.use_count(), 1) << "the thread has ended";
    std::lock_guard<std::mutex> lock(source->mutex);
    for (std::size_t i = 0; i < source->delivered.size(); ++i) EXPECT_EQ(source->delivered[i], int(i));
    EXPECT_EQ(source->ends, 0) << "a stop is not an end";
}

TEST(StreamThread, AStreamThatCannotBeReadEndsOnce) {
    auto source = std::make_shared<Source>();
    source->failFrom = 3;
    StreamThread thread;
    ASSERT_TRUE(thread.start(source->Steps(source)));
    ASSERT_TRUE(source->WaitFor([&] { return source->ends > 0; }));
    thread.stop();
    std::lock_guard<std::mutex> lock(source->mutex);
    EXPECT_EQ(source->delivered, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(source->ends, 1);
}

// A device that holds a read up (a camera that went away can take seconds to say so): stop returns
// without waiting for it, and what the read brings later is neither handed on nor told as an end.
TEST(StreamThread, StopDoesNotWaitForAReadTheDeviceHoldsUp) {
    auto source = std::make_shared<Source>();
    std::size_t deliveredAtStop = 0;
    {
        StreamThread thread;
        ASSERT_TRUE(thread.start(source->Steps(source)));
        ASSERT_TRUE(source->WaitFor([&] { return source->delivered.size() >= 2; }));
        {
            std::lock_guard<std::mutex> lock(source->mutex);
            source->hold = true;
        }
        ASSERT_TRUE(source->WaitFor([&] { return source->readsHeld > 0; }));
        auto stopped = std::async(std::launch::async, [&] { thread.stop(std::chrono::milliseconds(100)); });
        ASSERT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready)
            << "stop waited for the held read";
        std::lock_guard<std::mutex> lock(source->mutex);
        deliveredAtStop = source->delivered.size();
    }
    {
        std::lock_guard<std::mutex> lock(source->mutex);
        source->hold = false;  // the read comes back with a frame
        source->changed.notify_all();
    }
    // The thread ends by itself and lets go of the source; the frame went nowhere.
    ASSERT_TRUE(testsupport::waitFor([&] { return source.use_count() == 1; }));
    std::lock_guard<std::mutex> lock(source->mutex);
    EXPECT_EQ(source->delivered.size(), deliveredAtStop);
    EXPECT_EQ(source->ends, 0);
}

}  // namespace

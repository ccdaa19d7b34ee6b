// The controller's worker-thread record: a worker waiting for messages ends when it is stopped,
// whatever moment of its start-up the stop comes in.
#include <atomic>

#include <gtest/gtest.h>

#include "features/common/WorkerThread.h"
#include "platform/core/messages.h"

namespace {

std::atomic<int> loopsEnded{0};

// The loop every worker runs: test the stop event, wait for a message, end on quit.
int MessageLoop(WorkerThreadParam* param) {
    platform::Message message;
    while (!param->stopEvent->isSet()) {
        if (platform::getNextMessage(message) == 0) break;
        platform::dispatchMessage(message);
    }
    ++loopsEnded;
    return 0;
}

int EndAtOnce(WorkerThreadParam*) { return 0; }

TEST(WorkerThread, StopEndsALoopThatWaitsForMessages) {
    loopsEnded = 0;
    WorkerThread worker;
    worker.Start(MessageLoop, nullptr);
    ASSERT_TRUE(worker.Started());
    // Let it reach its wait; a message that is not a quit does not end it.
    while (!worker.Id()) std::this_thread::yield();
    platform::postThreadMessage(worker.Id(), platform::WM_USER + 1);
    worker.Stop();
    EXPECT_TRUE(worker.Ended());
    EXPECT_TRUE(worker.stopEvent.isSet());
    EXPECT_EQ(loopsEnded, 1);
    EXPECT_EQ(worker.param.stopEvent, &worker.stopEvent);
}

// A stop right after the start can meet the thread before it has a queue, between its test of the
// stop event and its wait, or inside the wait: it must end the thread every time.
TEST(WorkerThread, StopRightAfterStartNeverMissesTheThread) {
    loopsEnded = 0;
    constexpr int kRounds = 300;
    for (int i = 0; i < kRounds; ++i) {
        WorkerThread worker;
        worker.Start(MessageLoop, nullptr);
        worker.Stop();
        ASSERT_TRUE(worker.Ended()) << "round " << i;
    }
    EXPECT_EQ(loopsEnded, kRounds);
}

TEST(WorkerThread, StopAfterTheThreadEndedByItselfReturns) {
    WorkerThread worker;
    worker.Start(EndAtOnce, nullptr);
    worker.Stop();
    EXPECT_TRUE(worker.Ended());
    worker.Stop();  // a second stop does nothing
}

TEST(WorkerThread, ARecordThatWasNeverStartedStopsAtOnce) {
    WorkerThread worker;
    worker.Stop();
    EXPECT_FALSE(worker.Started());
}

}  // namespace

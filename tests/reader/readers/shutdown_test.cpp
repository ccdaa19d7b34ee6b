// Closing the controller while a reader is stuck: in an accessibility call that an application does
// not answer, and in a recognition that waits for the GUI thread to take the overlays off the screen
// while that thread is the one closing. Close ends, and no reader runs after it.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <wx/app.h>

#include "features/controller/ScreenFeatureController.h"
#include "platform/fake/fake_screen_capture.h"
#include "reader_test_base.h"

using featurestest::PumpUntil;
using readertest::ReaderTest;

namespace {

// Waits without running the GUI thread's queued work.
bool WaitWithoutPumping(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class ShutdownTest : public ReaderTest {
protected:
    // After Close: no timer, no registration, and nothing reaches the desktop or the speech engine
    // any more.
    void ExpectNothingRunsAfterClose(std::size_t spokenBefore) {
        ScreenFeatureController& c = *controller;
        EXPECT_FALSE(c.pointerReadingTimer.timer.load() || c.eventQueueTimer.timer.load() ||
                     c.textQueueTimer.timer.load());
        EXPECT_EQ(desktop().handlerCount(), 0u);
        EXPECT_EQ(SpokenCount(), spokenBefore);
        const std::size_t calls = desktop().calls().size();
        // Events raised now find no handler; a reader left running would call the desktop.
        desktop().setFocus(&desktop().node(L"dialog.cancel"));
        desktop().waitForEvents();
        EXPECT_FALSE(PumpUntil([&] { return desktop().calls().size() > calls; }, std::chrono::milliseconds(300)));
        EXPECT_EQ(SpokenCount(), spokenBefore);
    }
};

// The focus reader sits in a call on the new focus that does not come back; Close waits for it
// only as long as the layer's call timeout.
TEST_F(ShutdownTest, CloseEndsWhileAnAccessibilityCallHangs) {
    StartReader();
    desktop().holdCalls(L"dialog.save", "currentProperty", platform::property::IsEnabled, std::chrono::seconds(2));
    desktop().setFocus(&desktop().node(L"dialog.save"));
    ASSERT_TRUE(desktop().waitForHeldCall(std::chrono::seconds(10)));
    const std::size_t spoken = SpokenCount();

    Close();  // on the GUI thread, as the program closes

    EXPECT_EQ(desktop().heldCalls(), 1);  // the reading gave up on its call and did not try again
    desktop().releaseCalls();
    ExpectNothingRunsAfterClose(spoken);
}

// The recognition under the pointer has asked the GUI thread to hide the overlays and waits for
// it; the GUI thread is in Close, waiting for the reader. The wait ends because the controller is
// closing: no capture, no reading.
TEST_F(ShutdownTest, CloseEndsWhileARecognitionWaitsForTheGuiThread) {
    auto capture = std::make_shared<platform::FakeScreenCapture>();
    platform::setScreenCapture(capture);
    env.screen->setCursor({150, 640});  // the tree item "System"
    ScreenFeatureController& c = StartReader();
    // Stop the recognition just before it captures, to keep the GUI thread away from its request.
    desktop().holdCalls(L"tree.system", "currentProperty", platform::property::BoundingRectangle,
                        std::chrono::seconds(30));
    {
        platform::CriticalSectionLock lock(c.pointerLock);
        c.pointerOcrRequested = true;
    }
    c.WakePointerReader();  // a request wakes the pointer reader, as the program's requesters do
    ASSERT_TRUE(desktop().waitForHeldCall(std::chrono::seconds(10)));
    ASSERT_TRUE(PumpUntil([] { return !wxTheApp->HasPendingEvents(); }));
    const std::size_t spoken = SpokenCount();

    desktop().releaseCalls();
    // The recognition queues its request to hide the overlays; the GUI thread does not run it.
    EXPECT_TRUE(WaitWithoutPumping([] { return wxTheApp->HasPendingEvents(); }, std::chrono::seconds(10)));
    Close();

    EXPECT_TRUE(capture->requests().empty());
    EXPECT_FALSE(c.pointerOcrRequested);
    ExpectNothingRunsAfterClose(spoken);
}

}  // namespace

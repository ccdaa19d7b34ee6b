// The gesture bridge with the stand-in gesture library: which frames are analysed, the picture the
// library receives, how its failures are borne, and the release at quit.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "camera/capture/CameraCapture.h"
#include "camera/gestures/GestureBridge.h"
#include "camera/gestures/GestureReactions.h"
#include "camera_test_support.h"
#include "gesture_standin_control.h"
#include "shell/config/ConfigStore.h"

using cameratest::CameraTestEnv;
using cameratest::MakeDevice;
using cameratest::Pattern;
using cameratest::TestRenderer;
using testsupport::GestureStandin;

namespace {

// A running capture on a fake camera with /Camera/AI on and the program folder holding the
// stand-in (or another folder).
class BridgeTest : public ::testing::Test {
protected:
    // Brings up environment, setting, device and capture in that order. The setting comes before
    // the capture because whether a bridge exists is already settled before Start.
    void Begin(const std::string& programFolder = cameratest::GestureProgramFolder("full"), bool realTimers = false,
               int width = 8, int height = 6) {
        env = std::make_unique<CameraTestEnv>(programFolder, realTimers);
        WriteConfigLong("/Camera/AI", 1);
        env->camera->addDevice(MakeDevice("Cam", "/dev/a", {{"RGB24", 24, width, height}}));
        capture = std::make_unique<CameraCapture>();
        capture->SetRenderer(&renderer);
        // Device numbers start at 1, so this is the one device just added.
        ASSERT_TRUE(capture->Start(1));
    }

    void SetUp() override { standin.reset(); }

    void TearDown() override {
        // The holds go first: a test that ended early may have left the library blocked, and the
        // release below waits for a running tick. The environment goes last because the capture
        // and the bridge use its camera and timers.
        standin.holdCreate(false);
        standin.holdAnalysis(false);
        // Some tests use captures of their own and leave this one null.
        if (capture) capture->Stop();
        ReleaseGestureBridge();
        capture.reset();
        env.reset();
    }

    void Push(const std::vector<std::uint8_t>& pixels, int width, int height, int stride = 0) {
        ASSERT_TRUE(env->camera->pushFrame(pixels, width, height, stride));
        // Delivery runs apart from the test, so without this wait a following Tick could come
        // before the frame.
        ASSERT_TRUE(env->camera->waitDelivered());
    }

    // Runs the gesture timer once.
    void Tick() { env->timers->tickAll(); }

    // The handle is created apart from the capture's start: Begin returns even while creation is
    // held. Frames ticked before it exists are thrown away, so tests that count analyses wait here
    // first.
    void WaitForHandle() {
        ASSERT_TRUE(testsupport::waitFor([] {
            GestureBridge* bridge = ExistingGestureBridge();
            return bridge && bridge->HasHandle();
        }));
    }

    // Members are destroyed from the bottom up, so the capture goes before the environment and the
    // renderer it points to.
    GestureStandin standin;
    TestRenderer renderer;
    std::unique_ptr<CameraTestEnv> env;
    std::unique_ptr<CameraCapture> capture;
};

TEST_F(BridgeTest, FramesBeforeTheHandleAreFreedUnanalysed) {
    // Set before Begin, as creation starts without further prompting once the capture is up.
    standin.holdCreate(true);
    Begin();
    ASSERT_TRUE(GestureBridgeExists());
    Push(Pattern(8, 6), 8, 6);
    Tick();
    EXPECT_EQ(standin.analyses(), 0);
    EXPECT_EQ(renderer.VerdictCount(), 0u);
    // The tick frees the waiting picture even though it cannot be analysed, so old frames do not
    // pile up until the handle is there.
    EXPECT_EQ(ExistingGestureBridge()->framePixels, nullptr);

    standin.holdCreate(false);
    WaitForHandle();
    Tick();  // nothing pending any more
    // Still 0 with the handle ready, which shows that the early frame was not kept for later.
    EXPECT_EQ(standin.analyses(), 0);
    Push(Pattern(8, 6), 8, 6);
    Tick();
    EXPECT_EQ(standin.analyses(), 1);
    ASSERT_EQ(renderer.VerdictCount(), 1u);
    std::lock_guard<std::mutex> lock(renderer.recordMutex);
    ASSERT_TRUE(renderer.verdicts[0].has_value());
    EXPECT_EQ(renderer.verdicts[0]->gestureClass, 0);
}

// The picture the library receives: the frame upright and mirrored, then turned with the view.
struct Orientation {
    const char* name;
    float rotation;
    // Size of the picture expected for the 5 x 3 frame; the quarter turns swap it to 5 rows of 3.
    int rows, cols;
    // Source pixel (x, y) of the frame for the library's pixel at (col, row).
    std::pair<int, int> (*source)(int col, int row, int width, int height);
};

class BridgeImageTest : public BridgeTest, public ::testing::WithParamInterface<Orientation> {};

TEST_P(BridgeImageTest, TheLibrarySeesTheMirroredFrameTurnedWithTheView) {
    const Orientation& o = GetParam();
    const int width = 5, height = 3, stride = 16;  // rows padded: 5 x 3 is not a multiple of 4
    Begin(cameratest::GestureProgramFolder("full"), false, width, height);
    WaitForHandle();
    // Set before the frame is pushed, so the same angle holds at delivery and at the tick.
    renderer.rotation = o.rotation;
    // The picture bytes are 1 to 45, all different, and the padding is 238, so a misplaced pixel,
    // a swapped channel or a padding byte read as picture each shows up.
    const auto frame = Pattern(width, height, 1, stride);
    Push(frame, width, height, stride);
    Tick();
    const GestureStandin::Image image = standin.lastImage();
    ASSERT_EQ(image.rows, o.rows);
    ASSERT_EQ(image.cols, o.cols);
    ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(o.rows * o.cols * 3));
    for (int row = 0; row < o.rows; ++row)
        for (int col = 0; col < o.cols; ++col) {
            // For minusQuarter the library's pixel at column 2, row 4 comes from x 4, y 2 of the
            // frame: offset 2 x 16 + 4 x 3 = 44, bytes 43, 44, 45.
            auto [x, y] = o.source(col, row, width, height);
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(image.pixels[(row * o.cols + col) * 3 + c], frame[y * stride + x * 3 + c])
                    << o.name << " at " << col << "," << row;
        }
}

// Mirroring takes x to w - 1 - x, and the turn is applied to that result. The top left pixel
// therefore comes from source (4, 0) upright, (0, 0) at minusQuarter and (4, 2) at plusQuarter.
INSTANTIATE_TEST_SUITE_P(
    Turns, BridgeImageTest,
    ::testing::Values(
        Orientation{"upright", 0.0f, 3, 5, [](int c, int r, int w, int) { return std::make_pair(w - 1 - c, r); }},
        // pi only mirrors, as upright does
        Orientation{"half", static_cast<float>(M_PI), 3, 5,
                    [](int c, int r, int w, int) { return std::make_pair(w - 1 - c, r); }},
        // a quarter turn counter-clockwise of the mirrored frame: width and height swapped
        Orientation{"minusQuarter", static_cast<float>(-M_PI / 2), 5, 3,
                    [](int c, int r, int, int) { return std::make_pair(r, c); }},
        // a quarter turn clockwise of the mirrored frame
        Orientation{"plusQuarter", static_cast<float>(M_PI / 2), 5, 3,
                    [](int c, int r, int w, int h) { return std::make_pair(w - 1 - r, h - 1 - c); }}),
    [](const ::testing::TestParamInfo<Orientation>& info) { return std::string(info.param.name); });

// Only a probe answer of exactly 1 leads to the primary creator; any other answer, or a throw from
// either step, ends at the fallback.
TEST_F(BridgeTest, HandleCreation) {
    struct Case {
        int probe;
        bool primaryThrows;
        const char* events;
    } cases[] = {
        {1, false, "probe,primary"},
        {0, false, "probe,fallback"},
        {2, false, "probe,fallback"},          // the probe throws an int
        {1, true, "probe,primary,fallback"},   // the first creator throws an int
    };
    for (const Case& c : cases) {
        // Destroyed before the new one is built. Plain assignment would run the old destructor
        // last, and that would uninstall the camera, paths and timers just set by the new
        // environment.
        env.reset();
        env = std::make_unique<CameraTestEnv>(cameratest::GestureProgramFolder("full"));
        standin.reset();
        // The script has to be in place before the capture is made, because probing begins without
        // the test's doing.
        standin.setProbe(c.probe);
        standin.setPrimaryThrows(c.primaryThrows);
        WriteConfigLong("/Camera/AI", 1);
        env->camera->addDevice(MakeDevice("Cam", "/dev/a"));
        CameraCapture one;
        one.SetRenderer(&renderer);
        ASSERT_TRUE(one.Start(1));
        WaitForHandle();
        EXPECT_EQ(standin.events(), c.events);
        one.Stop();
        ReleaseGestureBridge();
        EXPECT_FALSE(GestureBridgeExists());
        // The release must match the creator that made the handle. The last case names both
        // creators, but its primary threw, so its handle is a fallback one.
        const std::string kind = std::string(c.events).find("fallback") != std::string::npos ? "fallback" : "primary";
        EXPECT_EQ(standin.events(), std::string(c.events) + ",release " + kind);
    }
}

TEST_F(BridgeTest, FailedAnalysesStillForwardTheirResult) {
    Begin();
    WaitForHandle();
    // Answers are used up in order, one for each analysed frame. The braces are the two boxes as
    // x, y, width, height.
    standin.queueAnswer(1, {1, 2, 3, 4}, {5, 6, 7, 8}, 2);  // a record, then cv::Exception
    standin.queueAnswer(3, {}, {}, 1);                      // no record at all
    Push(Pattern(8, 6), 8, 6);
    // A tick after each push lets both frames reach the library and take their own answer.
    Tick();
    Push(Pattern(8, 6), 8, 6);
    Tick();
    std::lock_guard<std::mutex> lock(renderer.recordMutex);
    ASSERT_EQ(renderer.verdicts.size(), 2u);
    ASSERT_TRUE(renderer.verdicts[0].has_value());
    // The record was written before the exception, so it is forwarded as if the call had
    // succeeded.
    EXPECT_EQ(renderer.verdicts[0]->gestureClass, 1);
    EXPECT_EQ(renderer.verdicts[0]->first.x, 1);
    EXPECT_EQ(renderer.verdicts[0]->first.height, 4);
    EXPECT_EQ(renderer.verdicts[0]->second.x, 5);
    EXPECT_EQ(renderer.verdicts[0]->second.height, 8);
    // Without a record the renderer is told null, which it stores as an empty verdict; the failure
    // is not swallowed.
    EXPECT_FALSE(renderer.verdicts[1].has_value());
}

TEST_F(BridgeTest, WithoutARendererFramesAreAnalysedAndNotForwarded) {
    Begin();
    WaitForHandle();
    // Only the bridge loses its renderer; the capture still has it, so frames keep arriving there.
    ExistingGestureBridge()->SetRenderer(nullptr);
    Push(Pattern(8, 6), 8, 6);
    OnGestureTimer();
    EXPECT_EQ(standin.analyses(), 1);
    EXPECT_EQ(renderer.VerdictCount(), 0u);
    // The picture is freed after analysis whether or not somebody receives the verdict.
    EXPECT_EQ(ExistingGestureBridge()->framePixels, nullptr);
}

TEST_F(BridgeTest, ABusyLockDropsTheFrameForItsPathOnly) {
    Begin();
    WaitForHandle();
    {
        // Held until Push has seen the delivery finish, so the frame certainly meets a busy lock.
        std::lock_guard<std::mutex> busy(renderer.frameMutex);
        Push(Pattern(8, 6), 8, 6);
    }
    Tick();
    EXPECT_EQ(renderer.framesReceived, 0);
    EXPECT_EQ(standin.analyses(), 1);
    {
        // Now the bridge's own lock is busy: the renderer gets this frame and the analysis count
        // stays at 1 from the frame before.
        std::lock_guard<std::mutex> busy(ExistingGestureBridge()->frameMutex);
        Push(Pattern(8, 6), 8, 6);
    }
    Tick();
    EXPECT_EQ(renderer.framesReceived, 1);
    EXPECT_EQ(standin.analyses(), 1);
    // Frozen: neither path gets the frame.
    capture->frozen = true;
    Push(Pattern(8, 6), 8, 6);
    Tick();
    EXPECT_EQ(renderer.framesReceived, 1);
    EXPECT_EQ(standin.analyses(), 1);
}

TEST_F(BridgeTest, AnOpenHandAtLevelEightZoomsOutAndAnnouncesIt) {
    // The announcement is compared as English text, so the catalog must be loaded before the
    // gesture is handled.
    ASSERT_TRUE(cameratest::UseCatalog("en"));
    Begin();
    WaitForHandle();
    renderer.SetZoom(ZoomForLevel(8));
    standin.queueAnswer(1, {10, 10, 40, 40}, {20, 20, 10, 10});
    Push(Pattern(8, 6), 8, 6);
    Tick();
    std::lock_guard<std::mutex> lock(renderer.recordMutex);
    // One frame goes from level 8 straight to level 0, which is zoom 1, and is announced once
    // rather than level by level.
    EXPECT_EQ(renderer.view.zoom, 1.0f);
    EXPECT_EQ(renderer.gestureIcon, GESTURE_ICON_PAPER);
    ASSERT_EQ(renderer.announcements.size(), 1u);
    EXPECT_EQ(renderer.announcements[0], "Zoom out, level 0");
}

TEST_F(BridgeTest, NoGesturesWithoutTheLibraryOrWithAnIncompleteOne) {
    // No gesture library; one lacking a function; the library without the program's image module.
    for (const std::string& folder : {cameratest::GestureProgramFolder(""), cameratest::GestureProgramFolder("without-release"),
                                      GestureStandin::folder("full")}) {
        // Reset first for the same reason as in HandleCreation: the old environment's destructor
        // would undo the new one's setup.
        env.reset();
        env = std::make_unique<CameraTestEnv>(folder);
        WriteConfigLong("/Camera/AI", 1);
        env->camera->addDevice(MakeDevice("Cam", "/dev/a"));
        CameraCapture one;
        one.SetRenderer(&renderer);
        EXPECT_FALSE(GestureBridgeExists()) << folder;
        ASSERT_TRUE(one.Start(1));
        env->camera->pushFrame(Pattern(64, 48), 64, 48);
        ASSERT_TRUE(env->camera->waitDelivered());
        // Missing gestures are no error for the user: no message appears, no gesture timer is made
        // and the picture still runs.
        EXPECT_TRUE(env->messageBoxes.empty());
        EXPECT_TRUE(env->timers->liveTimers().empty());
        one.Stop();
    }
    // The count adds up over the three folders, since the renderer is shared by all of them.
    EXPECT_GT(renderer.framesReceived, 0);
}

TEST(GestureLibraryPlace, TheStandInNeverReachesTheProgramFolder) {
    EXPECT_FALSE(testsupport::fileExists(testsupport::binDir() + "/libOndixUtil.so"));
    EXPECT_TRUE(testsupport::fileExists(GestureStandin::folder() + "/libOndixUtil.so"));
}

TEST_F(BridgeTest, GesturesNeedTheSettingAndTheModel) {
    // /Camera/AI off: no bridge.
    env = std::make_unique<CameraTestEnv>(cameratest::GestureProgramFolder("full"));
    env->camera->addDevice(MakeDevice("Cam", "/dev/a"));
    {
        // The block destroys this capture before the setting changes, so the second one decides
        // afresh.
        CameraCapture one;
        one.SetRenderer(&renderer);
        EXPECT_FALSE(GestureBridgeExists());
    }
    // On, but a model file of the manifest is missing: no bridge either.
    WriteConfigLong("/Camera/AI", 1);
    // The manifest names a 3-byte model that is never written. It has to be there before the
    // capture is made.
    testsupport::writeFile(env->dir / "data/Ondix/items.json",
                           R"({"items":[{"type":4,"path":"/models","name":"hand.bin",)"
                           R"("mdt":"2024-01-01T00:00:00+0000","size":3}]})");
    {
        CameraCapture one;
        one.SetRenderer(&renderer);
        EXPECT_FALSE(GestureBridgeExists());
    }
}

TEST_F(BridgeTest, ReleaseWaitsForARunningTick) {
    // Real timers put the tick on another thread, so the test can watch it while it is blocked; a
    // fake tick would block the test itself.
    Begin(cameratest::GestureProgramFolder("full"), true);
    WaitForHandle();
    // Set before the push, so that the first analysis is sure to stop inside the library.
    standin.holdAnalysis(true);
    Push(Pattern(8, 6), 8, 6);
    ASSERT_TRUE(testsupport::waitFor([&] { return standin.analysing(); }));
    std::atomic<bool> released{false};
    // The release needs its own thread because it blocks until the tick is over.
    std::thread quit([&] {
        ReleaseGestureBridge();
        released = true;
    });
    // Gives a release that does not wait the time to finish and be noticed. A slow machine can
    // only hide such an error, not make a correct run fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(released);  // still inside the tick
    // Must come before the join, which would otherwise never return.
    standin.holdAnalysis(false);
    quit.join();
    EXPECT_FALSE(GestureBridgeExists());
    const std::string events = standin.events();
    // The order of events shows that the handle was released only after the analysis had ended.
    EXPECT_NE(events.find("analyzed,release primary"), std::string::npos) << events;
}

}  // namespace

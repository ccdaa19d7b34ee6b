// The camera capture over the fake camera service: format choice, control steps, device positions,
// frame hand-off to the renderer, failures and stopping while frames stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "camera/capture/CFakeCallback.h"
#include "camera/capture/CameraCapture.h"
#include "camera/capture/CaptureGraph.h"
#include "camera_test_support.h"
#include "shell/config/ConfigStore.h"

using cameratest::CameraTestEnv;
using cameratest::MakeDevice;
using cameratest::Pattern;
using cameratest::TestRenderer;
using platform::CameraControl;
using platform::CameraFormat;

namespace {

// Keeps the order of the calls and takes a line only if the prefix stands at its very start, since
// rfind with position 0 looks nowhere else. The tests compare the whole returned vector, so a
// missing, extra or reordered call fails them, and an empty expectation means that no such call
// was made.
std::vector<std::string> CallsStarting(const platform::FakeCamera& camera, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : camera.calls())
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

// One fake camera and what Start must make of it. The order of the formats matters, because some
// cases depend on which one is listed first. A refused line has the exact text of the logged call
// and appears in expectedSets too, since a failed attempt is still recorded.
struct FormatCase {
    const char* name;
    std::vector<CameraFormat> formats;
    std::vector<std::string> refused;       // setFormat lines that fail
    std::vector<std::string> expectedSets;  // setFormat lines, in order
    int width, height;                      // the size frames then have
};

class CaptureFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(CaptureFormatTest, ChoosesTheFormatCloseToFullHd) {
    const FormatCase& c = GetParam();
    CameraTestEnv env;
    env.camera->addDevice(MakeDevice("Cam", "/dev/a", c.formats));
    // The refusals have to be in place before Start, because Start is where the format is chosen
    // and set.
    for (const std::string& line : c.refused) env.camera->fail(line);
    TestRenderer renderer;
    CameraCapture capture;
    capture.SetRenderer(&renderer);
    ASSERT_TRUE(capture.Start(1));
    EXPECT_EQ(CallsStarting(*env.camera, "setFormat"), c.expectedSets);
    EXPECT_EQ(capture.width, c.width);
    EXPECT_EQ(capture.height, c.height);
    // Holds for every case, also for the YUY2 and NV12 cameras with their 16 and 12 bits: the
    // capture counts three bytes per pixel whatever the device format is.
    EXPECT_EQ(capture.bytesPerPixel, 3);
    capture.Stop();
}

const CameraFormat kRgb720{"RGB24", 24, 1280, 720};
const CameraFormat kRgb1080{"RGB24", 24, 1920, 1080};

// Only 24-bit formats are ever set. Among them the first with a height of 1080 ends the search, so
// 1440x1080 wins over a later 1920x1080; without one the largest below wins, and 3840x2160 is
// passed over for 1280x720. If no 24-bit format exists, nothing is set and the size is that of the
// first listed format. Each name becomes part of a test name, so it must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Formats, CaptureFormatTest,
    ::testing::Values(
        FormatCase{"FullHdWins", {kRgb720, kRgb1080}, {}, {"setFormat /dev/a RGB24 1920x1080"}, 1920, 1080},
        FormatCase{"LargestBelowFullHd",
                   {kRgb720, {"RGB24", 24, 640, 480}},
                   {},
                   {"setFormat /dev/a RGB24 1280x720"},
                   1280,
                   720},
        FormatCase{"UltraHdIsTooLarge",
                   {{"RGB24", 24, 3840, 2160}, kRgb720},
                   {},
                   {"setFormat /dev/a RGB24 1280x720"},
                   1280,
                   720},
        FormatCase{"OnlyYuy2KeepsItsFormat",
                   {{"YUY2", 16, 1920, 1080}, {"YUY2", 16, 640, 480}},
                   {},
                   {},
                   1920,
                   1080},
        FormatCase{"HeightOf1080IsSetAtOnce",
                   {{"RGB24", 24, 1440, 1080}, kRgb1080},
                   {},
                   {"setFormat /dev/a RGB24 1440x1080"},
                   1440,
                   1080},
        FormatCase{"MjpegCountsAs24Bit",
                   {{"YUY2", 16, 1920, 1080}, {"MJPG", 24, 1920, 1080}},
                   {},
                   {"setFormat /dev/a MJPG 1920x1080"},
                   1920,
                   1080},
        FormatCase{"RefusedFullHdTriesTheNext",
                   {kRgb1080, {"MJPG", 24, 1920, 1080}},
                   {"setFormat /dev/a RGB24 1920x1080"},
                   {"setFormat /dev/a RGB24 1920x1080", "setFormat /dev/a MJPG 1920x1080"},
                   1920,
                   1080},
        FormatCase{"OtherBitCountsAreSkipped",
                   {{"RGB4", 32, 1920, 1080}, {"NV12", 12, 1280, 720}},
                   {},
                   {},
                   1920,
                   1080}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// Only the frame size follows the rotation. The texture keeps the camera's 1280x720 in all four
// cases, while the frame becomes 720x1280 for a quarter turn either way and stays 1280x720 for
// none or a half turn.
TEST(CaptureStart, SizesTheRendererAndTurnsTheFrameSizeWithAQuarterTurn) {
    for (float rotation : {0.0f, static_cast<float>(M_PI / 2), static_cast<float>(-M_PI / 2), static_cast<float>(M_PI)}) {
        CameraTestEnv env;
        env.camera->addDevice(MakeDevice("Cam", "/dev/a", {kRgb720}));
        TestRenderer renderer;
        renderer.rotation = rotation;
        CameraCapture capture;
        capture.SetRenderer(&renderer);
        ASSERT_TRUE(capture.Start(0));  // 0 counts as the first device
        // Comparing floats exactly works here because both sides come from the same constant
        // through the same cast.
        const bool turned = rotation == static_cast<float>(M_PI / 2) || rotation == static_cast<float>(-M_PI / 2);
        const auto log = renderer.Log();
        EXPECT_NE(std::find(log.begin(), log.end(), "texture 1280x720"), log.end());
        EXPECT_NE(std::find(log.begin(), log.end(), turned ? "frame 720x1280" : "frame 1280x720"), log.end())
            << "rotation " << rotation;
        capture.Stop();
    }
}

// The path holds slashes and, written as an escape, one backslash. Both kinds vanish from the name
// the renderer gets, while the hyphens stay; the stored setting and devicePath keep the path
// unchanged.
TEST(CaptureStart, RemembersTheDeviceAndKeysItsSettingsWithoutSeparators) {
    CameraTestEnv env;
    const std::string path = "/dev/v4l/by-id/usb-Cam\\Model-video-index0";
    env.camera->addDevice(MakeDevice("Cam", path));
    TestRenderer renderer;
    CameraCapture capture;
    capture.SetRenderer(&renderer);
    ASSERT_TRUE(capture.Start(1));
    wxString stored;
    ASSERT_TRUE(ReadConfigString("/Camera/lastDevice", stored));
    EXPECT_EQ(stored.utf8_string(), path);  // the path as it is
    {
        // The scope has to end before the second lock further down: std::mutex is not recursive,
        // so this thread must not lock it again while still holding it.
        std::lock_guard<std::mutex> lock(renderer.recordMutex);
        ASSERT_NE(renderer.deviceName, nullptr);
        EXPECT_EQ(*renderer.deviceName, "devv4lby-idusb-CamModel-video-index0");
    }
    EXPECT_EQ(capture.friendlyName, "Cam");
    EXPECT_EQ(capture.devicePath, path);
    capture.Stop();
    std::lock_guard<std::mutex> lock(renderer.recordMutex);
    EXPECT_EQ(renderer.deviceName, nullptr);
    // The release must be the last thing the renderer logs, so nothing may reach its log after it
    // during Stop.
    EXPECT_EQ(renderer.log.back(), "release");
}

// The empty call log covers Start as well as the three control steps: with no device, nothing is
// even tried on the camera. The user gets no message box either, and Stop must cope with a capture
// that never ran.
TEST(CaptureStart, FailsWithoutADeviceAndThenControlsDoNothing) {
    CameraTestEnv env;
    TestRenderer renderer;
    CameraCapture capture;
    capture.SetRenderer(&renderer);
    EXPECT_FALSE(capture.Start(1));
    EXPECT_TRUE(capture.failed);
    capture.ZoomIn();
    capture.PanLeft();
    capture.BrightnessUp();
    EXPECT_FALSE(capture.IsZoomed());
    EXPECT_TRUE(env.camera->calls().empty());
    EXPECT_TRUE(env.messageBoxes.empty());
    capture.Stop();
}

// Every row must leave the capture failed and the first device not streaming. Positions count from
// 1, so 3 lies beyond the two cameras. Only a stream that does not run shows a message box, and
// its text is the name of the chosen camera. An empty failing string means that no camera call is
// made to fail.
TEST(CaptureStart, Failures) {
    struct Case {
        const char* name;
        int index;
        std::string failing;
        bool withGraph;
        bool messageBox;
    } cases[] = {
        {"index beyond the list", 3, "", true, false},
        {"device cannot be opened", 1, "open", true, false},
        {"stream does not run", 1, "start", true, true},
        {"no capture graph", 1, "", false, false},
    };
    for (const Case& c : cases) {
        CameraTestEnv env;
        env.camera->addDevice(MakeDevice("Front camera", "/dev/a"));
        env.camera->addDevice(MakeDevice("Back camera", "/dev/b"));
        if (!c.failing.empty()) env.camera->fail(c.failing);
        // The graph goes away before Start, so the device itself is fine and the missing graph
        // alone makes the start fail.
        if (!c.withGraph) CaptureGraph::Destroy();
        TestRenderer renderer;
        CameraCapture capture;
        capture.SetRenderer(&renderer);
        EXPECT_FALSE(capture.Start(c.index)) << c.name;
        EXPECT_TRUE(capture.failed) << c.name;
        EXPECT_FALSE(env.camera->streaming("/dev/a")) << c.name;
        if (c.messageBox)
            EXPECT_EQ(env.messageBoxes, std::vector<std::string>{"Front camera"}) << c.name;
        else
            EXPECT_TRUE(env.messageBoxes.empty()) << c.name;
        capture.Stop();
        // Restores the graph for the next round and for later tests, as its static functions work
        // on state that outlives this capture.
        CaptureGraph::Create();
    }
}

TEST(CaptureStart, SetsThePowerLineTo60HzWithTheContrastFlags) {
    CameraTestEnv env;
    env.camera->addDevice(MakeDevice("Cam", "/dev/a"));
    CameraCapture capture;
    TestRenderer renderer;
    capture.SetRenderer(&renderer);
    ASSERT_TRUE(capture.Start(1));
    // Comparing the whole list also shows that this is the one control Start sets.
    EXPECT_EQ(CallsStarting(*env.camera, "setControl"),
              std::vector<std::string>{"setControl /dev/a PowerLineFrequency 2 2"});
    // These values are recorded although no setControl was sent for them, so a later step has a
    // value to start from.
    EXPECT_EQ(capture.zoom, 100);
    EXPECT_EQ(capture.brightness, 128);
    EXPECT_EQ(capture.contrast, 50);
    capture.Stop();
}

TEST(CaptureControls, StepWithinTheRangeFromTheRecordedValue) {
    CameraTestEnv env;
    auto device = MakeDevice("Cam", "/dev/a");
    // The range runs from 100 to 500 in steps of 10 and the value starts at 130, so four steps out
    // give 120, 110, 100 and again 100.
    device.controls[CameraControl::Zoom] = {{100, 500, 10, 130, 3}, 130};
    device.controls[CameraControl::Pan] = {{-30, 30, 0, 0, 3}, 0};  // a step of 0 moves by 10
    // The flags are 1 here, unlike the manual flag 2, so the expected call shows which of the two
    // is sent.
    device.controls[CameraControl::Brightness] = {{0, 255, 16, 250, 1}, 250};
    env.camera->addDevice(device);
    CameraCapture capture;
    TestRenderer renderer;
    capture.SetRenderer(&renderer);
    ASSERT_TRUE(capture.Start(1));
    // Drops the power line call made by Start, which would otherwise head the list compared at the
    // end.
    env.camera->clearCalls();

    std::vector<std::int32_t> zooms;
    for (int i = 0; i < 4; ++i) {
        capture.ZoomOut();
        zooms.push_back(capture.zoom);
    }
    EXPECT_EQ(zooms, (std::vector<std::int32_t>{120, 110, 100, 100}));
    // Zoomed means above the minimum, not away from the starting value: 100 counts as not zoomed
    // although the camera began at 130, and 110 counts as zoomed.
    EXPECT_FALSE(capture.IsZoomed());
    capture.ZoomIn();
    EXPECT_EQ(capture.zoom, 110);
    EXPECT_TRUE(capture.IsZoomed());
    capture.ZoomMaximum();
    EXPECT_EQ(capture.zoom, 500);
    // A step at the limit changes nothing but is still sent, which is why Zoom 500 appears twice
    // in the expected calls.
    capture.ZoomIn();
    EXPECT_EQ(capture.zoom, 500);
    capture.ZoomMinimum();
    EXPECT_EQ(capture.zoom, 100);

    capture.PanLeft();
    EXPECT_EQ(capture.pan, -10);
    // Goes from -10 to -20 and -30, and the last step is held at the minimum of -30.
    capture.PanLeft();
    capture.PanLeft();
    capture.PanLeft();
    EXPECT_EQ(capture.pan, -30);
    capture.BrightnessUp();  // 250 + 16 passes the maximum
    EXPECT_EQ(capture.brightness, 255);
    capture.TiltUp();
    EXPECT_EQ(capture.tilt, 1);

    // Every step sends exactly what it records, with the manual flag for camera controls and the
    // range's flags for the video amplifier.
    EXPECT_EQ(CallsStarting(*env.camera, "setControl"),
              (std::vector<std::string>{
                  "setControl /dev/a Zoom 120 2", "setControl /dev/a Zoom 110 2", "setControl /dev/a Zoom 100 2",
                  "setControl /dev/a Zoom 100 2", "setControl /dev/a Zoom 110 2", "setControl /dev/a Zoom 500 2",
                  "setControl /dev/a Zoom 500 2", "setControl /dev/a Zoom 100 2", "setControl /dev/a Pan -10 2",
                  "setControl /dev/a Pan -20 2", "setControl /dev/a Pan -30 2", "setControl /dev/a Pan -30 2",
                  "setControl /dev/a Brightness 255 1", "setControl /dev/a Tilt 1 2"}));
    capture.Stop();
}

// The last argument of MakeDevice gives a camera without these controls. Start must succeed all
// the same, and the steps must send nothing.
TEST(CaptureControls, AControlTheCameraLacksDoesNothing) {
    CameraTestEnv env;
    env.camera->addDevice(MakeDevice("Cam", "/dev/a", {kRgb720}, false));
    CameraCapture capture;
    TestRenderer renderer;
    capture.SetRenderer(&renderer);
    ASSERT_TRUE(capture.Start(1));
    env.camera->clearCalls();
    capture.ZoomIn();
    capture.ContrastDown();
    capture.TiltDown();
    EXPECT_FALSE(capture.IsZoomed());
    EXPECT_TRUE(CallsStarting(*env.camera, "setControl").empty());
    capture.Stop();
}

// Positions count from 1, and 0 means not found. The next device wraps around, so after the second
// of two comes 1.
TEST(CaptureDevices, PositionsOfTheNextDeviceAndOfAPath) {
    CameraTestEnv env;
    EXPECT_EQ(NextDeviceIndex("Cam A", "/dev/a"), 0);  // no device at all
    EXPECT_EQ(DeviceIndexByPath("/dev/a"), 0);
    env.camera->addDevice(MakeDevice("Cam A", "/dev/a"));
    env.camera->addDevice(MakeDevice("Cam B", "/dev/b"));
    EXPECT_EQ(NextDeviceIndex("Cam A", "/dev/a"), 2);
    EXPECT_EQ(NextDeviceIndex("Cam B", "/dev/b"), 1);
    EXPECT_EQ(NextDeviceIndex("Cam B", "/dev/a"), 0);  // name and path must both match
    EXPECT_EQ(NextDeviceIndex("Gone", "/dev/gone"), 0);
    EXPECT_EQ(DeviceIndexByPath("/dev/b"), 2);
    EXPECT_EQ(DeviceIndexByPath("/dev/gone"), 0);
    env.camera->removeDevice("/dev/a");
    EXPECT_EQ(NextDeviceIndex("Cam A", "/dev/a"), 0);  // vanished: the window then opens device 1
    // With a single camera left, the next device is that camera itself.
    EXPECT_EQ(NextDeviceIndex("Cam B", "/dev/b"), 1);
}

TEST(CaptureFrames, ReachTheRendererUnlessFrozenOrHeld) {
    CameraTestEnv env;
    // A width of 5 makes rows of 15 bytes, so a row length of 16 leaves one byte of padding that
    // must not reach the renderer.
    env.camera->addDevice(MakeDevice("Cam", "/dev/a", {{"RGB24", 24, 5, 3}}));
    TestRenderer renderer;
    CameraCapture capture;
    capture.SetRenderer(&renderer);
    ASSERT_TRUE(capture.Start(1));

    // Rows padded to 16 bytes arrive packed.
    ASSERT_TRUE(env.camera->pushFrame(Pattern(5, 3, 0, 16), 5, 3, 16));
    // Frames are handled on the stream thread, so the checks have to wait for the delivery.
    ASSERT_TRUE(env.camera->waitDelivered());
    EXPECT_EQ(renderer.framesReceived, 1);
    {
        std::lock_guard<std::mutex> lock(renderer.recordMutex);
        EXPECT_EQ(renderer.lastFrame, Pattern(5, 3, 0));
    }

    capture.frozen = true;
    env.camera->pushFrame(Pattern(5, 3, 1), 5, 3);
    ASSERT_TRUE(env.camera->waitDelivered());
    // Cleared before textHold is set, so that each flag is shown to hold back a frame by itself.
    capture.frozen = false;
    capture.textHold = true;
    env.camera->pushFrame(Pattern(5, 3, 2), 5, 3);
    ASSERT_TRUE(env.camera->waitDelivered());
    EXPECT_EQ(renderer.framesReceived, 1);
    {
        std::lock_guard<std::mutex> lock(renderer.recordMutex);
        EXPECT_EQ(renderer.lastFrame, Pattern(5, 3, 0));  // the picture stands still
    }
    capture.textHold = false;

    // A busy frame lock drops the frame; the stream thread does not wait for it.
    {
        // This thread keeps the lock while it waits. If the stream thread blocked on it, the
        // delivery could not finish and the wait would fail.
        std::lock_guard<std::mutex> busy(renderer.frameMutex);
        env.camera->pushFrame(Pattern(5, 3, 3), 5, 3);
        ASSERT_TRUE(env.camera->waitDelivered());
    }
    {
        // The same holds for the capture's own lock.
        std::lock_guard<std::mutex> busy(capture.sampleMutex);
        env.camera->pushFrame(Pattern(5, 3, 4), 5, 3);
        ASSERT_TRUE(env.camera->waitDelivered());
    }
    EXPECT_EQ(renderer.framesReceived, 1);
    // Four frames were held back since the first one, yet just one counts as dropped.
    EXPECT_EQ(renderer.framesDropped, 1);

    // With both locks free the next frame arrives again, so a dropped frame does not end the
    // stream.
    env.camera->pushFrame(Pattern(5, 3, 5), 5, 3);
    ASSERT_TRUE(env.camera->waitDelivered());
    EXPECT_EQ(renderer.framesReceived, 2);
    capture.Stop();
}

TEST(CaptureFrames, StopWhileFramesStream) {
    CameraTestEnv env;
    env.camera->addDevice(MakeDevice("Cam", "/dev/a", {{"RGB24", 24, 32, 24}}));
    TestRenderer renderer;
    // Held by pointer so that the capture can be destroyed inside the test, while the renderer and
    // the camera still exist.
    auto capture = std::make_unique<CameraCapture>();
    capture->SetRenderer(&renderer);
    ASSERT_TRUE(capture->Start(1));
    std::atomic<bool> pushing{true};
    std::thread pusher([&] {
        const auto frame = Pattern(32, 24);
        while (pushing) env.camera->pushFrame(frame, 32, 24, 0, "/dev/a");
    });
    // Makes sure that frames really flow before Stop is called.
    ASSERT_TRUE(testsupport::waitFor([&] { return renderer.framesReceived.load() > 3; }));
    capture->Stop();
    // Read while the pusher is still running. Frames pushed between here and the join would raise
    // the count if Stop left a way to the renderer open.
    const int received = renderer.framesReceived;
    pushing = false;
    pusher.join();
    EXPECT_FALSE(env.camera->streaming("/dev/a"));
    EXPECT_EQ(renderer.framesReceived, received);  // nothing after Stop
    capture.reset();
    // The callback object is shared and outlives the capture, so it must not keep a pointer to the
    // destroyed one.
    EXPECT_EQ(CFakeCallback::Instance().owner.load(), nullptr);
}

}  // namespace

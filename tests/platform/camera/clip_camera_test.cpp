// The clip camera (video files named by ONDIX_CAMERA_CLIPS) and the parts of the V4L2 back end that
// need no device, fed with answers recorded from a USB camera. No V4L2 device or loadable kernel
// module exists here, so the V4L2 back end itself is not exercised.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "camera_test_support.h"
#include "platform/camera/camera.h"
#include "platform/core/paths.h"
#include "platform/fake/fake_paths.h"
#include "platform/real/camera/v4l2_mapping.h"
#include "platform/real/camera/video_stream.h"
#include "test_support.h"

namespace {

using platform::CameraControl;
using platform::CameraFormat;

// Plays small generated clips through the system camera interface, as if each were a device.
// SetUp() writes two clips of different size and length into a temporary folder and installs fake
// paths; each test then sets ONDIX_CAMERA_CLIPS before it creates the camera, opens a clip by its
// path and starts the stream. Frames and the end of the stream arrive through callbacks, so the
// tests gather them under a mutex and wait on a condition. The V4L2 tests further down use plain
// functions and need none of this.
class ClipCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 64 by 48 pixels and 5 frames; the loop test counts on that number. The second clip
        // differs in both, so a mix-up of the two would show.
        ASSERT_TRUE(cameratest::MakeClip(dir / "desk.avi", 64, 48, 5, 100));
        ASSERT_TRUE(cameratest::MakeClip(dir / "page.avi", 32, 16, 3, 100));
        // The video module lies in the program folder of the build.
        paths->setExecutablePath(testsupport::binDir() + "/Ondix");
        platform::setPaths(paths);
    }
    // The paths are installed outside the fixture object, so they are taken out again before the
    // next test.
    void TearDown() override { platform::setPaths(nullptr); }

    testsupport::TempDir dir{"ondix-clips"};
    std::shared_ptr<platform::FakePaths> paths = std::make_shared<platform::FakePaths>();
};

TEST_F(ClipCameraTest, EachClipIsOneDeviceWithOneFormatAndNoControls) {
    // Clips are separated by a colon and listed in this order. The guard keeps the variable set
    // for this test only.
    testsupport::ScopedEnv clips("ONDIX_CAMERA_CLIPS", dir / "desk.avi" + ":" + dir / "page.avi");
    auto camera = platform::makeSystemCamera();
    const auto devices = camera->devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].friendlyName, "desk.avi");
    EXPECT_EQ(devices[0].devicePath, dir / "desk.avi");
    EXPECT_EQ(devices[1].friendlyName, "page.avi");

    // The full path identifies a device for open(); the friendly name is only the file name. The
    // second clip is opened to show that the format belongs to the clip and not to the list.
    auto device = camera->open(devices[1].devicePath);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->formats(), (std::vector<CameraFormat>{{"BGR24", 24, 32, 16}}));
    EXPECT_TRUE(device->setFormat({"BGR24", 24, 32, 16}));
    // Nothing is scaled: a size other than the clip's own is refused.
    EXPECT_FALSE(device->setFormat({"BGR24", 24, 1920, 1080}));
    platform::CameraControlRange range;
    EXPECT_FALSE(device->queryControl(CameraControl::Zoom, range));
    EXPECT_FALSE(device->setControl(CameraControl::PowerLineFrequency, 2, 0));

    // A path that cannot be opened gives a null device and no exception.
    EXPECT_EQ(camera->open(dir / "missing.avi"), nullptr);
}

TEST_F(ClipCameraTest, FramesOfTheClipsSizeComeInOrderAndLoop) {
    testsupport::ScopedEnv clips("ONDIX_CAMERA_CLIPS", dir / "desk.avi");
    auto camera = platform::makeSystemCamera();
    auto device = camera->open(dir / "desk.avi");
    ASSERT_NE(device, nullptr);
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<int> indices;
    bool sizesRight = true;
    ASSERT_TRUE(device->start([&](const platform::CameraFrame& frame) {
        std::lock_guard<std::mutex> lock(mutex);
        // A row holds at least 64 * 3 = 192 bytes and may be padded, so rows are stepped by stride
        // and not by width.
        sizesRight = sizesRight && frame.width == 64 && frame.height == 48 && frame.stride >= 64 * 3;
        // Reads the frame's number from the pixel in its middle: row 24 of 48, column 32 of 64, 3
        // bytes per pixel.
        indices.push_back(cameratest::ClipFrameIndex(frame.pixels + frame.stride * 24 + 32 * 3));
        cond.notify_all();
    }));
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Twelve frames of a five-frame clip take in two restarts: 0 to 4, 0 to 4, then 0 and 1.
        ASSERT_TRUE(cond.wait_for(lock, std::chrono::seconds(10), [&] { return indices.size() >= 12; }));
    }
    // Called with the mutex released, because a callback still under way needs it to finish;
    // stopping while holding it could block both sides.
    device->stop();
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(sizesRight);
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(indices[i], static_cast<int>(i % 5)) << "frame " << i;
}

// A clip that can no longer be read while it plays ends its stream as a camera pulled out does:
// the end is told once, no frame follows, and stopping afterwards returns.
TEST_F(ClipCameraTest, AClipCutShortWhileItPlaysEndsTheStreamOnce) {
    const std::string clip = dir / "noisy.avi";
    ASSERT_TRUE(cameratest::MakeNoisyClip(clip));
    testsupport::ScopedEnv clips("ONDIX_CAMERA_CLIPS", clip);
    auto device = platform::makeSystemCamera()->open(clip);
    ASSERT_NE(device, nullptr);
    std::mutex mutex;
    std::condition_variable cond;
    int frames = 0, ends = 0, framesAfterEnd = 0;
    // Registered before start() so that an early end cannot be missed.
    device->setStreamEndCallback([&] {
        std::lock_guard<std::mutex> lock(mutex);
        ++ends;
        cond.notify_all();
    });
    ASSERT_TRUE(device->start([&](const platform::CameraFrame&) {
        std::lock_guard<std::mutex> lock(mutex);
        ++frames;
        // Both callbacks count under the same mutex, so a frame that comes after the end is
        // reliably told from one before it.
        if (ends > 0) ++framesAfterEnd;
        cond.notify_all();
    }));
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Makes sure the clip is really playing before it is cut.
        ASSERT_TRUE(cond.wait_for(lock, std::chrono::seconds(10), [&] { return frames >= 3; }));
    }
    // The file is emptied and not deleted: on Linux a deleted file stays readable for whoever has
    // it open, while truncating takes the data away at once.
    std::filesystem::resize_file(clip, 0);
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Frames read ahead may still arrive for a while, so the test waits for the end and does
        // not expect it straight away.
        EXPECT_TRUE(cond.wait_for(lock, std::chrono::seconds(10), [&] { return ends > 0; }));
    }
    device->stop();
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(framesAfterEnd, 0);
}

TEST_F(ClipCameraTest, WithoutTheVariableNoClipIsListed) {
    testsupport::ScopedEnv clips("ONDIX_CAMERA_CLIPS", std::nullopt);
    auto camera = platform::makeSystemCamera();
    // The machine may have cameras of its own, so the list need not be empty; it just must not
    // contain anything from the clip folder.
    for (const auto& device : camera->devices()) EXPECT_EQ(device.devicePath.find(dir.path()), std::string::npos);
}

// Answers of VIDIOC_ENUM_FMT recorded from a USB camera, and others a driver may give.
TEST(V4l2Mapping, FormatsAsTheFormatChoiceKnowsThem) {
    // The code holds four characters with the first in the lowest byte: 0x56595559 is 59 55 59 56,
    // read as "YUYV". The name on the right can differ from those letters, as in YUY2 or RGB24.
    struct Case {
        std::uint32_t fourcc;
        const char* name;
        int bits;
    } cases[] = {
        {0x56595559, "YUY2", 16},  // YUYV
        {0x47504A4D, "MJPG", 24},  // MJPG
        {0x33424752, "RGB24", 24}, // RGB3
        {0x33524742, "BGR24", 24}, // BGR3
        {0x3231564E, "NV12", 12},  // NV12
        {0x34363248, "H264", 0},   // compressed, not MJPEG
    };
    for (const Case& c : cases) {
        const CameraFormat format = platform::v4l2::formatFromFourcc(c.fourcc, 1280, 720);
        EXPECT_EQ(format.pixelFormat, c.name);
        EXPECT_EQ(format.bitCount, c.bits) << c.name;
        EXPECT_EQ(format.width, 1280);
        // The way back must give the same code, since a format chosen by name has to be asked for
        // by code.
        EXPECT_EQ(platform::v4l2::fourccFromFormat(c.name), c.fourcc) << c.name;
    }
    // Neither a known name nor short enough for four characters, so there is no code and the
    // result is 0.
    EXPECT_EQ(platform::v4l2::fourccFromFormat("toolong"), 0u);
}

TEST(V4l2Mapping, ControlsNodesNamesAndPaths) {
    EXPECT_EQ(platform::v4l2::controlId(CameraControl::Zoom), 0x009a090du);
    EXPECT_EQ(platform::v4l2::controlId(CameraControl::Pan), 0x009a0908u);
    EXPECT_EQ(platform::v4l2::controlId(CameraControl::Tilt), 0x009a0909u);
    EXPECT_EQ(platform::v4l2::controlId(CameraControl::Brightness), 0x00980900u);
    EXPECT_EQ(platform::v4l2::controlId(CameraControl::Contrast), 0x00980901u);
    EXPECT_EQ(platform::v4l2::controlId(CameraControl::PowerLineFrequency), 0x00980918u);

    // QUERYCAP of a UVC camera's two nodes: video capture, then metadata capture.
    EXPECT_TRUE(platform::v4l2::isCaptureNode(0x84a00001, 0x04200001));
    // Both nodes report the same first word, which describes the whole device. Its top bit says
    // that the second word describes this node, and there the lowest bit, video capture, is
    // missing.
    EXPECT_FALSE(platform::v4l2::isCaptureNode(0x84a00001, 0x04a00000));
    // Here the top bit is clear, so the second word means nothing and the first one decides.
    EXPECT_TRUE(platform::v4l2::isCaptureNode(0x05000001, 0));  // an old driver without node capabilities

    // Fills all 32 bytes without a closing zero, so the length must end the name; the trailing
    // blank is kept.
    const std::uint8_t full[32] = {'I', 'n', 't', 'e', 'g', 'r', 'a', 't', 'e', 'd', ' ', 'C', 'a', 'm', 'e', 'r',
                                   'a', ':', ' ', 'I', 'n', 't', 'e', 'g', 'r', 'a', 't', 'e', 'd', ' ', 'C', ' '};
    EXPECT_EQ(platform::v4l2::cardName(full, sizeof full), "Integrated Camera: Integrated C ");
    // Here the zero ends the name before the length does.
    const std::uint8_t shortName[32] = {'U', 'S', 'B', ' ', 'C', 'a', 'm', 0};
    EXPECT_EQ(platform::v4l2::cardName(shortName, sizeof shortName), "USB Cam");

    // The link to the other node comes first, so a match has to go by the target and not by
    // position or a similar name.
    const std::vector<std::pair<std::string, std::string>> links = {
        {"/dev/v4l/by-id/usb-Acme_Cam_123-video-index1", "/dev/video1"},
        {"/dev/v4l/by-id/usb-Acme_Cam_123-video-index0", "/dev/video0"},
    };
    EXPECT_EQ(platform::v4l2::stablePath("/dev/video0", links), "/dev/v4l/by-id/usb-Acme_Cam_123-video-index0");
    // A node without a link keeps its plain path.
    EXPECT_EQ(platform::v4l2::stablePath("/dev/video2", links), "/dev/video2");

    // Of a continuous range only the two limits are offered, the largest first.
    EXPECT_EQ(platform::v4l2::stepwiseSizes(160, 120, 1920, 1080),
              (std::vector<std::pair<int, int>>{{1920, 1080}, {160, 120}}));
}

}  // namespace

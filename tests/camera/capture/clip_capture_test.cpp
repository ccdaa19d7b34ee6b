// A capture on the real camera back end with clips standing in for cameras: the renderer receives
// the clip's frames, and the camera change walks through the clips.
#include <gtest/gtest.h>

#include "camera/capture/CameraCapture.h"
#include "camera_test_support.h"
#include "platform/camera/camera.h"

using cameratest::CameraTestEnv;
using cameratest::TestRenderer;

TEST(ClipCapture, TheRendererShowsTheClipAndTheCameraChangeAlternates) {
    CameraTestEnv env(testsupport::binDir());  // the program folder holds the video module
    ASSERT_TRUE(cameratest::MakeClip(env.dir / "first.avi", 96, 64, 4, 60));
    ASSERT_TRUE(cameratest::MakeClip(env.dir / "second.avi", 48, 32, 4, 60));
    testsupport::ScopedEnv clips("ONDIX_CAMERA_CLIPS", env.dir / "first.avi" + ":" + env.dir / "second.avi");
    platform::setCamera(platform::makeSystemCamera());

    TestRenderer renderer;
    int index = DeviceIndexByPath(env.dir / "first.avi");
    EXPECT_EQ(index, 1);
    std::vector<std::string> titles;
    for (int round = 0; round < 3; ++round) {
        renderer.framesReceived = 0;
        CameraCapture capture;
        capture.SetRenderer(&renderer);
        ASSERT_TRUE(capture.Start(index));
        titles.push_back(capture.friendlyName);
        ASSERT_TRUE(testsupport::waitFor([&] { return renderer.framesReceived.load() >= 3; }));
        {
            std::lock_guard<std::mutex> lock(renderer.recordMutex);
            EXPECT_EQ(renderer.lastWidth, capture.width);
            EXPECT_EQ(renderer.lastHeight, capture.height);
            ASSERT_FALSE(renderer.lastFrame.empty());
            const int frame = cameratest::ClipFrameIndex(renderer.lastFrame.data());
            EXPECT_TRUE(frame >= 0 && frame < 4) << frame;
            EXPECT_NEAR(renderer.lastFrame[1], 200, 8);  // green of every clip frame
        }
        index = NextDeviceIndex(capture.friendlyName, capture.devicePath);
        capture.Stop();
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"first.avi", "second.avi", "first.avi"}));
}

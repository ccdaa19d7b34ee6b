// What the camera tests share: a renderer that records what reaches it (frames, sizes, device
// keys, gesture verdicts) and keeps a view for the gesture reactions, and an environment of fake
// paths, settings, camera and timers with the capture graph made.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "camera/capture/CameraRenderer.h"
#include "camera/gestures/GestureReactions.h"
#include "camera/gestures/GestureResult.h"
#include "platform/fake/fake_camera.h"
#include "platform/fake/fake_paths.h"
#include "platform/fake/fake_timer_queue.h"
#include "test_support.h"

namespace cameratest {

class TestRenderer : public CameraRenderer, public GestureView {
public:
    // CameraRenderer
    bool TryReplaceFrame(const platform::CameraFrame& frame) override;
    void ReleaseFrame() override;
    float Rotation() override { return rotation.load(); }
    void SetTextureSize(int width, int height) override;
    void SetFrameSize(int width, int height) override;
    void ApplyDeviceSettings(const std::string* deviceKey) override;
    void ClearDeviceName() override;
    void ReactToGesture(const GestureResult* result) override;

    // GestureView
    GestureViewState ViewState() override;
    void SetZoom(float zoom) override;
    void AnimatePanTo(std::optional<float> x, std::optional<float> y, int passes) override;
    void SetGestureIcon(int icon) override;
    void SetMotionAnnounced(int value) override;
    void Announce(const wxString& text, bool force) override;

    std::mutex frameMutex;  // held by a test to make the frame slot busy
    std::atomic<float> rotation{0.0f};
    std::atomic<int> framesReceived{0};
    std::atomic<int> framesDropped{0};

    // Under recordMutex.
    mutable std::mutex recordMutex;
    std::vector<std::uint8_t> lastFrame;  // packed rows of the newest frame
    int lastWidth = 0, lastHeight = 0;
    std::vector<std::string> log;  // "texture WxH", "frame WxH", "device KEY", "device cleared", "release"
    const std::string* deviceName = nullptr;
    std::vector<std::optional<GestureResult>> verdicts;
    GestureViewState view;
    int gestureIcon = 0;
    struct PanRequest {
        std::optional<float> x, y;
        int passes = 0;
    };
    std::vector<PanRequest> panRequests;
    std::vector<wxString> announcements;

    std::vector<std::string> Log() const;
    std::size_t VerdictCount() const;
};

// A device with the given formats and, unless said otherwise, zoom, pan, tilt, brightness,
// contrast and power-line controls.
platform::FakeCamera::Device MakeDevice(const std::string& name, const std::string& path,
                                        std::vector<platform::CameraFormat> formats = {{"RGB24", 24, 64, 48}},
                                        bool withControls = true);

// A frame of `width` x `height` whose bytes count up from `seed`; `stride` 0 packs the rows.
std::vector<std::uint8_t> Pattern(int width, int height, int seed = 0, int stride = 0);

// Fake paths over a temporary folder (settings under data/Ondix, the program folder given or
// bin/), the settings lock, a fake camera and fake timers installed; the capture graph made.
class CameraTestEnv {
public:
    explicit CameraTestEnv(const std::string& programFolder = std::string(), bool realTimers = false);
    ~CameraTestEnv();

    testsupport::TempDir dir;
    std::shared_ptr<platform::FakePaths> paths = std::make_shared<platform::FakePaths>();
    std::shared_ptr<platform::FakeCamera> camera = std::make_shared<platform::FakeCamera>();
    std::shared_ptr<platform::FakeTimerQueues> timers = std::make_shared<platform::FakeTimerQueues>();
    std::vector<std::string> messageBoxes;  // texts of the message boxes shown
    std::mutex messageMutex;
};

// Writes an MJPEG clip of `frames` solid frames: frame i is blue 20 + 40 i, green 200, red 60 - 4 i
// (i below 6). False when it cannot be written.
bool MakeClip(const std::string& path, int width, int height, int frames, double fps);
// Writes an MJPEG clip of `frames` frames of noise, 320 x 240 at 30 frames a second: too large for
// the decoder to hold in memory, so that it reads the file as it plays (a clip cut short shows).
bool MakeNoisyClip(const std::string& path, int frames = 30);
// The frame number of a pixel of such a clip (the nearest blue step).
int ClipFrameIndex(const std::uint8_t* bgr);

// A program folder (made once per process) holding the program's gesture image module and the
// stand-in gesture library `variant` ("full", "without-release"; none when empty), as links.
std::string GestureProgramFolder(const std::string& variant);

// Loads the built catalog of a language into the toolkit's translations.
bool UseCatalog(const std::string& language);

}  // namespace cameratest

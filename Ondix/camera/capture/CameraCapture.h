// One camera driven for the camera window: the device chosen by its position in the system's list,
// a 24-bit format close to 1920 x 1080, the camera's own control defaults remembered, and a stream
// whose frames go to the renderer and to the gesture bridge (through CFakeCallback). Also the
// camera's hardware controls for the window's commands.
//
// The window constructs it, calls SetRenderer, then Start; then any controls; last Stop, and only
// then deletes it. An object is never restarted.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/camera/camera.h"

class CameraRenderer;

class CameraCapture {
public:
    CameraCapture();
    ~CameraCapture();
    CameraCapture(const CameraCapture&) = delete;
    CameraCapture& operator=(const CameraCapture&) = delete;

    // Attaches the renderer and, with /Camera/AI on and the gesture model ready, starts gesture
    // analysis (a missing gesture library leaves the capture without gestures).
    void SetRenderer(CameraRenderer* renderer);
    // Opens the device at `deviceIndex` (1-based; 0 counts as 1) and runs its stream. False marks
    // the object failed; a stream that does not run also shows the device's name in a message box.
    bool Start(int deviceIndex);
    // Detaches renderer and gesture bridge and tears the stream down.
    void Stop();

    void ZoomIn();
    void ZoomOut();
    void ZoomMaximum();
    void ZoomMinimum();
    bool IsZoomed();
    void PanLeft();
    void PanRight();
    void TiltUp();
    void TiltDown();
    void BrightnessUp();
    void BrightnessDown();
    void ContrastUp();
    void ContrastDown();

    // The message box shown when the stream does not run (text: the device's name, caption
    // "Message"). Tests replace it.
    using MessageBoxFn = std::function<void(const std::string& text)>;
    static void SetMessageBox(MessageBoxFn show);

    // Runs on the stream's thread when the stream ends by itself (the camera went away); never once
    // Stop has begun. Set before Start.
    std::function<void()> onStreamEnded;

    std::mutex sampleMutex;
    std::atomic<bool> frozen{false};    // the picture stands still: frames are dropped
    std::atomic<bool> textHold{false};  // a recognised text is shown: frames are dropped
    bool failed = false;                // Start failed: every control does nothing
    std::string devicePath;
    std::string friendlyName;           // UTF-8; the window's title
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bytesPerPixel = 0;
    std::int32_t zoom = 0;
    std::int32_t brightness = 0;
    std::int32_t contrast = 0;
    std::int32_t pan = 0;
    std::int32_t tilt = 0;
    std::atomic<CameraRenderer*> renderer{nullptr};

private:
    // Opens the device, chooses its format, connects it, remembers its defaults and runs the
    // stream; 0 on success.
    int BuildGraph(int deviceIndex);
    void TearDownGraph();
    int OpenDevice(int deviceIndex);
    void ChooseFormat();

    // One control step: the new recorded value from the range and the current record.
    using StepRule = std::function<std::int32_t(const platform::CameraControlRange&, std::int32_t current)>;
    void StepControl(platform::CameraControl control, std::int32_t& record, const StepRule& rule, bool panOrTilt,
                     bool zoomLines, bool readBefore);

    std::unique_ptr<platform::CameraDevice> device;
    std::string deviceKey;  // the renderer keeps a pointer to it until Stop
};

// The device key of a device path, for the per-camera settings keys: the path without '\' and '/'.
std::string CameraDeviceKey(const std::string& devicePath);
// Position (1-based) of the device after the one with this name and path, wrapping to 1; 0 when it
// is not listed.
int NextDeviceIndex(const std::string& friendlyName, const std::string& devicePath);
// Position (1-based) of the device with this path; 0 when it is not listed.
int DeviceIndexByPath(const std::string& devicePath);

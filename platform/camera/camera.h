// Camera capture: the video input devices, their formats and controls, and a stream of frames.
//
// A device is listed with a friendly name and a stable path, opened by that path, and then offers
// its formats (as the device reports them), the ranges of its controls with get and set, and one
// stream that calls a frame callback on a thread of its own until it is stopped. Every frame reaches
// the callback as 24-bit pixels in blue, green, red order, rows from the top, whatever the device's
// own format is (the back end converts).
//
// Back ends: V4L2 devices (platform/real/); video files named by ONDIX_CAMERA_CLIPS, which then
// stand in for every device (platform/real/, used by end-to-end tests); a scriptable fake.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// One format a device offers. `pixelFormat` is "YUY2", "RGB24", "BGR24", "MJPG" or, for another
// format, its four-character code; `bitCount` counts bits per pixel as the device's format
// description does: 16 for YUY2, 24 for RGB24, BGR24 and MJPG.
struct CameraFormat {
    std::string pixelFormat;
    int bitCount = 0;
    int width = 0;
    int height = 0;
    bool operator==(const CameraFormat& o) const {
        return pixelFormat == o.pixelFormat && bitCount == o.bitCount && width == o.width && height == o.height;
    }
};

// A video input device as the system lists it.
struct CameraDeviceInfo {
    std::string friendlyName;  // shown to the user
    std::string devicePath;    // stable across restarts where the system offers it
};

// The controls the program drives: three camera controls and three video-amplifier controls.
enum class CameraControl { Zoom, Pan, Tilt, Brightness, Contrast, PowerLineFrequency };
const char* cameraControlName(CameraControl control);

// Flags of a control value (the Windows values): the camera sets it itself, or the program does.
constexpr std::uint32_t CAMERA_CONTROL_FLAGS_AUTO = 0x1;
constexpr std::uint32_t CAMERA_CONTROL_FLAGS_MANUAL = 0x2;

// Power-line frequency values.
constexpr std::int32_t POWER_LINE_FREQUENCY_50HZ = 1;
constexpr std::int32_t POWER_LINE_FREQUENCY_60HZ = 2;

struct CameraControlRange {
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    std::int32_t step = 0;
    std::int32_t defaultValue = 0;
    std::uint32_t flags = 0;  // the flags the device accepts
};

// One frame: `height` rows of `width` pixels, 3 bytes each (blue, green, red), top row first;
// consecutive rows start `stride` bytes apart (stride >= width x 3). Valid during the callback only.
struct CameraFrame {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};
using CameraFrameCallback = std::function<void(const CameraFrame&)>;
// A running stream ended by itself: the device went away or its frames can no longer be read.
using CameraStreamEndCallback = std::function<void()>;

// An opened device. Destroying it stops its stream first.
class CameraDevice {
public:
    virtual ~CameraDevice() = default;

    // The formats the device offers, in its own order.
    virtual std::vector<CameraFormat> formats() = 0;
    // Makes the device deliver `format`; false when it refuses. Only before start().
    virtual bool setFormat(const CameraFormat& format) = 0;
    // The format the device delivers now (its width and height are those of the frames).
    virtual CameraFormat currentFormat() = 0;

    // The range of a control; false when the device does not have it.
    virtual bool queryControl(CameraControl control, CameraControlRange& range) = 0;
    virtual bool getControl(CameraControl control, std::int32_t& value) = 0;
    virtual bool setControl(CameraControl control, std::int32_t value, std::uint32_t flags) = 0;

    // Starts the stream: `callback` runs on the stream's own thread for every frame until stop().
    // False when the stream does not run.
    virtual bool start(CameraFrameCallback callback) = 0;
    // Set before start(): runs once on the stream's thread when the stream ends by itself, never
    // once stop() has begun. A back end that cannot tell never runs it.
    virtual void setStreamEndCallback(CameraStreamEndCallback /*onEnded*/) {}
    // Stops the stream; no callback runs once it returns, and it returns within about a second
    // even while the device holds up a read (the stream's thread then ends by itself). Never call
    // it from a callback.
    virtual void stop() = 0;
};

class Camera {
public:
    virtual ~Camera() = default;

    // The video input devices, in the system's order.
    virtual std::vector<CameraDeviceInfo> devices() = 0;
    // Opens a listed device by its path; null when it is gone or cannot be opened.
    virtual std::unique_ptr<CameraDevice> open(const std::string& devicePath) = 0;
};

// The installed back end (the fake until one is installed) and its set function.
std::shared_ptr<Camera> camera();
void setCamera(std::shared_ptr<Camera> backend);

// The real back end (platform/real/): the clips named by ONDIX_CAMERA_CLIPS when it is set (read at
// every listing), else the V4L2 devices.
std::shared_ptr<Camera> makeSystemCamera();

}  // namespace platform

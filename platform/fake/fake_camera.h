// Fake camera back end: scripted devices, formats and control ranges, calls that fail on demand,
// frames pushed by the test and delivered on each running stream's own thread, and a call log.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/camera/camera.h"

namespace platform {

class FakeCamera : public Camera, public std::enable_shared_from_this<FakeCamera> {
public:
    struct Control {
        CameraControlRange range;
        std::int32_t value = 0;  // what getControl answers (setControl changes it)
    };
    struct Device {
        std::string friendlyName;
        std::string devicePath;
        std::vector<CameraFormat> formats;
        CameraFormat current;                   // the format before any setFormat
        std::map<CameraControl, Control> controls;  // the controls the device has
    };

    FakeCamera();
    ~FakeCamera() override;

    std::vector<CameraDeviceInfo> devices() override;
    std::unique_ptr<CameraDevice> open(const std::string& devicePath) override;

    // Scripting.
    void setDevices(std::vector<Device> devices);
    void addDevice(Device device);
    void removeDevice(const std::string& devicePath);
    // Every call whose log line begins with `prefix` fails from now on (see calls() for the lines):
    // fail("start") fails every start, fail("setFormat /dev/a RGB24 1920x1080") that one format.
    void fail(const std::string& prefix);
    void clearFailures();

    // Hands a frame to the running stream of `devicePath` (the only running one when empty); its
    // thread delivers it. False when no such stream runs. `stride` 0 means width x 3.
    bool pushFrame(const std::vector<std::uint8_t>& pixels, int width, int height, int stride = 0,
                   const std::string& devicePath = std::string());
    // Waits (bounded) until every pushed frame has been delivered and its callback has returned.
    bool waitDelivered(int timeoutMs = 10000);
    // Frames whose callback has returned, over all streams.
    std::uint64_t delivered() const;
    bool streaming(const std::string& devicePath) const;

    // The call log: "open PATH", "setFormat PATH FORMAT WxH", "queryControl PATH Zoom",
    // "getControl PATH Zoom", "setControl PATH Zoom VALUE FLAGS", "start PATH", "stop PATH".
    std::vector<std::string> calls() const;
    void clearCalls();
    // The value last set on a control of a device (the scripted value when none was set).
    std::int32_t controlValue(const std::string& devicePath, CameraControl control) const;

private:
    class OpenDevice;
    struct Stream;
    friend class OpenDevice;

    bool record(const std::string& line);  // logs; false when the call is to fail
    Device* find(const std::string& devicePath);  // under mutex_

    mutable std::mutex mutex_;
    std::condition_variable deliveredCond_;
    std::vector<Device> devices_;
    std::vector<std::string> failures_;
    std::vector<std::string> calls_;
    std::map<std::string, std::shared_ptr<Stream>> streams_;  // running streams by path
    std::uint64_t pushed_ = 0;
    std::uint64_t delivered_ = 0;
};

}  // namespace platform

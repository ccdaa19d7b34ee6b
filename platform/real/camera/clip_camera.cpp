// Video files standing in for cameras: ONDIX_CAMERA_CLIPS names them, ':'-separated. Each is one
// device named after the file, its path the file's absolute path, with one 24-bit format of the
// clip's size and no controls; its frames come at the clip's rate, the clip starting over when it
// ends. A clip that can no longer be read (cut short while it plays) ends its stream as a camera
// that went away does.
#include <climits>
#include <cstdlib>

#include "platform/real/camera/video_stream.h"

namespace platform {

namespace {

std::vector<std::string> clipPaths() {
    std::vector<std::string> paths;
    const char* value = std::getenv("ONDIX_CAMERA_CLIPS");
    if (!value) return paths;
    std::string list(value);
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::string entry = list.substr(start, end - start);
        if (!entry.empty()) {
            char resolved[PATH_MAX];
            paths.push_back(::realpath(entry.c_str(), resolved) ? std::string(resolved) : entry);
        }
        start = end + 1;
    }
    return paths;
}

std::string baseName(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

class ClipDevice : public CameraDevice {
public:
    explicit ClipDevice(std::unique_ptr<VideoStream> stream) : stream_(std::move(stream)) {
        format_.pixelFormat = "BGR24";
        format_.bitCount = 24;
        format_.width = stream_->width();
        format_.height = stream_->height();
    }

    std::vector<CameraFormat> formats() override { return {format_}; }
    bool setFormat(const CameraFormat& format) override { return format == format_; }
    CameraFormat currentFormat() override { return format_; }
    bool queryControl(CameraControl, CameraControlRange&) override { return false; }
    bool getControl(CameraControl, std::int32_t&) override { return false; }
    bool setControl(CameraControl, std::int32_t, std::uint32_t) override { return false; }
    bool start(CameraFrameCallback callback) override { return stream_->start(std::move(callback), onEnded_); }
    void setStreamEndCallback(CameraStreamEndCallback onEnded) override { onEnded_ = std::move(onEnded); }
    void stop() override { stream_->stop(); }

private:
    std::unique_ptr<VideoStream> stream_;
    CameraFormat format_;
    CameraStreamEndCallback onEnded_;
};

class ClipCamera : public Camera {
public:
    std::vector<CameraDeviceInfo> devices() override {
        std::vector<CameraDeviceInfo> list;
        for (const std::string& path : clipPaths()) list.push_back({baseName(path), path});
        return list;
    }

    std::unique_ptr<CameraDevice> open(const std::string& devicePath) override {
        for (const std::string& path : clipPaths()) {
            if (path != devicePath) continue;
            auto stream = openVideoStream(path, VideoStream::Source::File);
            if (!stream || stream->width() <= 0 || stream->height() <= 0) return nullptr;
            return std::make_unique<ClipDevice>(std::move(stream));
        }
        return nullptr;
    }
};

// Clips when ONDIX_CAMERA_CLIPS is set, V4L2 devices otherwise; decided at every call.
class SystemCamera : public Camera {
public:
    std::vector<CameraDeviceInfo> devices() override { return pick().devices(); }
    std::unique_ptr<CameraDevice> open(const std::string& devicePath) override { return pick().open(devicePath); }

private:
    Camera& pick() { return std::getenv("ONDIX_CAMERA_CLIPS") ? *clips_ : *v4l2_; }
    std::shared_ptr<Camera> clips_ = makeClipCamera();
    std::shared_ptr<Camera> v4l2_ = makeV4l2Camera();
};

}  // namespace

std::shared_ptr<Camera> makeClipCamera() { return std::make_shared<ClipCamera>(); }
std::shared_ptr<Camera> makeSystemCamera() { return std::make_shared<SystemCamera>(); }

}  // namespace platform

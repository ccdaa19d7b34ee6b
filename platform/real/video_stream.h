// A source of frames read through OpenCV's video input (a V4L2 node or a video file), delivered to
// a frame callback on a thread of its own. Shared by the V4L2 and the clip camera back ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/camera/camera.h"

namespace platform {

class VideoStream {
public:
    enum class Source { V4l2Node, File };

    // Opens the source; null when OpenCV cannot open it.
    static std::unique_ptr<VideoStream> open(const std::string& path, Source source);
    ~VideoStream();
    VideoStream(const VideoStream&) = delete;
    VideoStream& operator=(const VideoStream&) = delete;

    // Asks a V4L2 node for a pixel format and size; false when it delivers something else.
    bool configure(std::uint32_t fourcc, int width, int height);
    int width() const;
    int height() const;

    // Delivers every frame until stop(). A file is read at its own frame rate and starts again at
    // its first frame when it ends; a node is read as fast as it delivers. False when no first
    // frame can be read.
    bool start(CameraFrameCallback callback);
    void stop();

private:
    VideoStream();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The two real back ends (camera.h's makeSystemCamera chooses between them).
std::shared_ptr<Camera> makeV4l2Camera();
std::shared_ptr<Camera> makeClipCamera();

}  // namespace platform

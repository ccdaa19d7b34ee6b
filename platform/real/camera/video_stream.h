// A source of frames read through OpenCV's video input (a V4L2 node or a video file), delivered to
// a frame callback on a thread of its own. Shared by the V4L2 and the clip camera back ends.
//
// OpenCV's video input brings GStreamer, FFmpeg and GL libraries with it, so it lives in a module
// of its own, libOndixVideo.so in the program folder, loaded by absolute path when a camera is
// first opened, not at start. Both sides are built from this tree with the same toolchain.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/camera/camera.h"

namespace platform {

class VideoStream {
public:
    enum class Source { V4l2Node = 0, File = 1 };

    virtual ~VideoStream() = default;  // stops the stream

    // Asks a V4L2 node for a pixel format and size; false when it delivers something else.
    virtual bool configure(std::uint32_t fourcc, int width, int height) = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;

    // Delivers every frame until stop(). A file is read at its own frame rate and starts again at
    // its first frame when it ends; a node is read as fast as it delivers. When no frame can be read
    // any more (a node that went away, a file cut short), the stream ends and `onEnded` runs on its
    // thread, unless stop() has begun. False when no first frame can be read.
    virtual bool start(CameraFrameCallback callback, CameraStreamEndCallback onEnded) = 0;
    // No callback runs once it returns. It waits at most about a second for the stream's thread:
    // a read that the device holds up longer ends by itself later, and that thread then goes.
    virtual void stop() = 0;
};

// Opens a source through the video module; null when the module or the source cannot be opened.
std::unique_ptr<VideoStream> openVideoStream(const std::string& path, VideoStream::Source source);

// The module and its one entry point: "OndixVideoStreamOpen" (path, source as int) -> a new stream
// or null; the caller owns it.
inline constexpr const char kVideoModuleName[] = "libOndixVideo.so";
using VideoStreamOpenFn = VideoStream* (*)(const std::string& path, int source);

// The two real back ends (camera.h's makeSystemCamera chooses between them).
std::shared_ptr<Camera> makeV4l2Camera();
std::shared_ptr<Camera> makeClipCamera();

}  // namespace platform

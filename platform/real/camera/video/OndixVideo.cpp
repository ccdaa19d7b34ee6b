// libOndixVideo.so: frames of a V4L2 node or a video file through OpenCV's video input, loaded by
// the camera back ends when a camera is first opened (see platform/real/camera/video_stream.h).
#include <chrono>
#include <memory>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "platform/real/camera/video/stream_thread.h"
#include "platform/real/camera/video_stream.h"

namespace platform {

namespace {

// The source and the frame being handed on. Shared with the stream's thread, which may outlive the
// stream object while a read is held up.
struct FrameSource {
    cv::VideoCapture capture;
    VideoStream::Source kind = VideoStream::Source::File;
    cv::Mat raw, bgr;
    bool haveFirst = false;  // `raw` holds the frame start() read to prove the stream runs

    bool read() {
        if (haveFirst) {
            haveFirst = false;
            return true;
        }
        try {
            if (capture.read(raw)) return true;
            if (kind != VideoStream::Source::File) return false;
            // The clip ended: start it again (a clip cut short cannot).
            capture.set(cv::CAP_PROP_POS_FRAMES, 0);
            return capture.read(raw);
        } catch (const cv::Exception&) {
            return false;  // a source that breaks mid-stream ends the stream
        }
    }

    // The frame as the callback wants it: 8-bit, three channels, blue-green-red.
    bool toBgr() {
        if (raw.empty()) return false;
        if (raw.type() == CV_8UC3) bgr = raw;
        else if (raw.type() == CV_8UC1) cv::cvtColor(raw, bgr, cv::COLOR_GRAY2BGR);
        else if (raw.type() == CV_8UC4) cv::cvtColor(raw, bgr, cv::COLOR_BGRA2BGR);
        else return false;
        return true;
    }
};

class OpenCvVideoStream : public VideoStream {
public:
    ~OpenCvVideoStream() override { stop(); }

    bool open(const std::string& path, Source kind) {
        source_->kind = kind;
        try {
            return source_->capture.open(path, kind == Source::V4l2Node ? cv::CAP_V4L2 : cv::CAP_ANY);
        } catch (const cv::Exception&) {
            return false;
        }
    }

    bool configure(std::uint32_t fourcc, int w, int h) override {
        cv::VideoCapture& capture = source_->capture;
        capture.set(cv::CAP_PROP_FOURCC, static_cast<double>(fourcc));
        capture.set(cv::CAP_PROP_FRAME_WIDTH, w);
        capture.set(cv::CAP_PROP_FRAME_HEIGHT, h);
        return static_cast<std::uint32_t>(capture.get(cv::CAP_PROP_FOURCC)) == fourcc && width() == w &&
               height() == h;
    }

    int width() const override { return static_cast<int>(source_->capture.get(cv::CAP_PROP_FRAME_WIDTH)); }
    int height() const override { return static_cast<int>(source_->capture.get(cv::CAP_PROP_FRAME_HEIGHT)); }

    bool start(CameraFrameCallback callback, CameraStreamEndCallback onEnded) override {
        if (!callback || thread_.running()) return false;
        if (!source_->read()) return false;
        source_->haveFirst = true;
        double fps = source_->kind == Source::File ? source_->capture.get(cv::CAP_PROP_FPS) : 0.0;
        if (source_->kind == Source::File && !(fps >= 1.0 && fps <= 240.0)) fps = 30.0;
        StreamThread::Steps steps;
        std::shared_ptr<FrameSource> source = source_;
        steps.read = [source] { return source->read(); };
        steps.deliver = [source, callback = std::move(callback)] {
            if (!source->toBgr()) return;
            CameraFrame frame;
            frame.pixels = source->bgr.data;
            frame.width = source->bgr.cols;
            frame.height = source->bgr.rows;
            frame.stride = static_cast<int>(source->bgr.step[0]);
            callback(frame);
        };
        steps.ended = std::move(onEnded);
        if (fps > 0)
            steps.interval =
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / fps));
        return thread_.start(std::move(steps));
    }

    void stop() override { thread_.stop(); }

private:
    std::shared_ptr<FrameSource> source_ = std::make_shared<FrameSource>();
    StreamThread thread_;
};

}  // namespace

}  // namespace platform

extern "C" __attribute__((visibility("default"))) platform::VideoStream* OndixVideoStreamOpen(const std::string& path,
                                                                                              int source) {
    auto stream = std::make_unique<platform::OpenCvVideoStream>();
    if (!stream->open(path, static_cast<platform::VideoStream::Source>(source))) return nullptr;
    return stream.release();
}

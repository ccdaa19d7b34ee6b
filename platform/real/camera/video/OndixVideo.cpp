// libOndixVideo.so: frames of a V4L2 node or a video file through OpenCV's video input, loaded by
// the camera back ends when a camera is first opened (see platform/real/camera/video_stream.h).
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "platform/real/camera/video_stream.h"

namespace platform {

namespace {

class OpenCvVideoStream : public VideoStream {
public:
    ~OpenCvVideoStream() override { stop(); }

    bool open(const std::string& path, Source kind) {
        source = kind;
        try {
            return capture.open(path, kind == Source::V4l2Node ? cv::CAP_V4L2 : cv::CAP_ANY);
        } catch (const cv::Exception&) {
            return false;
        }
    }

    bool configure(std::uint32_t fourcc, int w, int h) override {
        capture.set(cv::CAP_PROP_FOURCC, static_cast<double>(fourcc));
        capture.set(cv::CAP_PROP_FRAME_WIDTH, w);
        capture.set(cv::CAP_PROP_FRAME_HEIGHT, h);
        return static_cast<std::uint32_t>(capture.get(cv::CAP_PROP_FOURCC)) == fourcc && width() == w &&
               height() == h;
    }

    int width() const override { return static_cast<int>(capture.get(cv::CAP_PROP_FRAME_WIDTH)); }
    int height() const override { return static_cast<int>(capture.get(cv::CAP_PROP_FRAME_HEIGHT)); }

    bool start(CameraFrameCallback callback) override {
        if (!callback || thread.joinable()) return false;
        try {
            if (!read(first)) return false;
        } catch (const cv::Exception&) {
            return false;
        }
        stopping = false;
        thread = std::thread([this, callback = std::move(callback)] {
            try {
                run(callback);
            } catch (const cv::Exception&) {
                // A source that breaks mid-stream ends the stream; the picture stands still.
            }
        });
        return true;
    }

    void stop() override {
        if (!thread.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        cond.notify_all();
        thread.join();
    }

private:
    // A frame as the callback wants it: 8-bit, three channels, blue-green-red.
    static bool toBgr(const cv::Mat& in, cv::Mat& out) {
        if (in.empty()) return false;
        if (in.type() == CV_8UC3) out = in;
        else if (in.type() == CV_8UC1) cv::cvtColor(in, out, cv::COLOR_GRAY2BGR);
        else if (in.type() == CV_8UC4) cv::cvtColor(in, out, cv::COLOR_BGRA2BGR);
        else return false;
        return true;
    }

    bool read(cv::Mat& frame) {
        if (capture.read(frame)) return true;
        if (source != Source::File) return false;
        // The clip ended: start it again.
        capture.set(cv::CAP_PROP_POS_FRAMES, 0);
        return capture.read(frame);
    }

    void run(const CameraFrameCallback& callback) {
        double fps = source == Source::File ? capture.get(cv::CAP_PROP_FPS) : 0.0;
        if (source == Source::File && !(fps >= 1.0 && fps <= 240.0)) fps = 30.0;
        const auto interval = fps > 0 ? std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                            std::chrono::duration<double>(1.0 / fps))
                                      : std::chrono::steady_clock::duration::zero();
        auto next = std::chrono::steady_clock::now();
        cv::Mat raw = first, bgr;
        first.release();
        for (;;) {
            if (raw.empty() && !read(raw)) break;
            if (toBgr(raw, bgr)) {
                CameraFrame frame;
                frame.pixels = bgr.data;
                frame.width = bgr.cols;
                frame.height = bgr.rows;
                frame.stride = static_cast<int>(bgr.step[0]);
                callback(frame);
            }
            raw.release();
            std::unique_lock<std::mutex> lock(mutex);
            if (interval.count() > 0) {
                next += interval;
                const auto now = std::chrono::steady_clock::now();
                if (next < now) next = now;  // behind: no burst to catch up
                cond.wait_until(lock, next, [this] { return stopping; });
            }
            if (stopping) break;
        }
    }

    cv::VideoCapture capture;
    Source source = Source::File;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable cond;
    bool stopping = false;
    cv::Mat first;  // the frame start() read to prove the stream runs
};

}  // namespace

}  // namespace platform

extern "C" __attribute__((visibility("default"))) platform::VideoStream* OndixVideoStreamOpen(const std::string& path,
                                                                                              int source) {
    auto stream = std::make_unique<platform::OpenCvVideoStream>();
    if (!stream->open(path, static_cast<platform::VideoStream::Source>(source))) return nullptr;
    return stream.release();
}

/*
 * Reads frames from a V4L2 node or a video file through OpenCV and hands them to a callback as
 * 8-bit blue-green-red pixels. open() makes the stream, and start() reads one frame as proof and
 * leaves it to a thread that loops in run() until stop(), a failed read or an OpenCV exception.
 * The mutex covers the stop flag, not the capture, so configure() belongs before start().
 */
#include "platform/real/video_stream.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

namespace platform {

struct VideoStream::Impl {
    cv::VideoCapture capture;
    Source source = Source::File;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable cond;
    bool stopping = false;
    cv::Mat first;  // the frame start() read to prove the stream runs

    // A frame as the callback wants it: 8-bit, three channels, blue-green-red.
    static bool toBgr(const cv::Mat& in, cv::Mat& out) {
        if (in.empty()) return false;
        // No copy: out shares the pixels and keeps them alive after run() releases raw.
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
        // One retry only, so a file without a readable frame gives false instead of looping
        // forever.
        return capture.read(frame);
    }

    void run(CameraFrameCallback callback) {
        double fps = source == Source::File ? capture.get(cv::CAP_PROP_FPS) : 0.0;
        // The negated range also catches NaN. A reported rate of 0 becomes 30, about 33 ms a
        // frame; a node keeps 0 and is not paced.
        if (source == Source::File && !(fps >= 1.0 && fps <= 240.0)) fps = 30.0;
        const auto interval = fps > 0 ? std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                            std::chrono::duration<double>(1.0 / fps))
                                      : std::chrono::steady_clock::duration::zero();
        auto next = std::chrono::steady_clock::now();
        cv::Mat raw = first, bgr;
        first.release();
        for (;;) {
            // On the first pass raw holds the frame start() read, so it is delivered, not lost.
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
                // At 25 fps the step is 40 ms. If the first callback takes 100 ms, next moves from
                // 40 to 100, and the following frame's wait aims at 140.
                next += interval;
                auto now = std::chrono::steady_clock::now();
                if (next < now) next = now;  // behind: no burst to catch up
                cond.wait_until(lock, next, [this] { return stopping; });
            }
            if (stopping) break;
        }
    }
};

VideoStream::VideoStream() : impl_(std::make_unique<Impl>()) {}

VideoStream::~VideoStream() { stop(); }

std::unique_ptr<VideoStream> VideoStream::open(const std::string& path, Source source) {
    std::unique_ptr<VideoStream> stream(new VideoStream());
    stream->impl_->source = source;
    try {
        int api = source == Source::V4l2Node ? cv::CAP_V4L2 : cv::CAP_ANY;
        if (!stream->impl_->capture.open(path, api)) return nullptr;
    } catch (const cv::Exception&) {
        return nullptr;
    }
    return stream;
}

bool VideoStream::configure(std::uint32_t fourcc, int width, int height) {
    cv::VideoCapture& c = impl_->capture;
    c.set(cv::CAP_PROP_FOURCC, static_cast<double>(fourcc));
    c.set(cv::CAP_PROP_FRAME_WIDTH, width);
    c.set(cv::CAP_PROP_FRAME_HEIGHT, height);
    return static_cast<std::uint32_t>(c.get(cv::CAP_PROP_FOURCC)) == fourcc && this->width() == width &&
           this->height() == height;
}

int VideoStream::width() const { return static_cast<int>(impl_->capture.get(cv::CAP_PROP_FRAME_WIDTH)); }
int VideoStream::height() const { return static_cast<int>(impl_->capture.get(cv::CAP_PROP_FRAME_HEIGHT)); }

bool VideoStream::start(CameraFrameCallback callback) {
    // A thread that ended by itself is still joinable, so starting again needs a stop() first.
    if (!callback || impl_->thread.joinable()) return false;
    try {
        if (!impl_->read(impl_->first)) return false;
    } catch (const cv::Exception&) {
        return false;
    }
    impl_->stopping = false;
    // The raw pointer holds because the destructor joins the thread before impl_ is freed.
    impl_->thread = std::thread([impl = impl_.get(), callback = std::move(callback)] {
        try {
            impl->run(callback);
        } catch (const cv::Exception&) {
            // A source that breaks mid-stream ends the stream; the picture stands still.
        }
    });
    return true;
}

void VideoStream::stop() {
    if (!impl_->thread.joinable()) return;
    {
        // Under the mutex the flag cannot change between run()'s check and its sleep, which would
        // lose the wake-up.
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->cond.notify_all();
    // Waits for a callback under way, and none follows. The callback itself must not call stop():
    // a thread cannot join itself.
    impl_->thread.join();
}

}  // namespace platform

/*
 * Backs the renderer's tests with a recording window, a hand-moved clock and a pacer that doles
 * out passes, plus conversions between cv::Mat and the renderer's images. The viewer, clock and
 * pacer guard their fields with a mutex, because the render thread calls them while the test reads
 * or changes them. A test lets the pacer go idle, hands over input, grants passes with Run, and
 * then reads what the viewer recorded.
 */
#include "renderer_test_support.h"

#include <opencv2/imgproc.hpp>

void FakeViewer::ShowStatus(const std::wstring& text, bool force) {
    std::lock_guard<std::mutex> lock(mutex_);
    statuses_.push_back({text, force});
}

void FakeViewer::HideStatus() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++hides_;
}

void FakeViewer::OnReadingStateChanged() { ++readingChanges; }

void FakeViewer::PresentImage(std::shared_ptr<const platform::BgraImage> image) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++presents_;
    last_ = std::move(image);
}

std::vector<FakeViewer::Status> FakeViewer::statuses() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return statuses_;
}

int FakeViewer::hides() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return hides_;
}

int FakeViewer::presents() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return presents_;
}

std::shared_ptr<const platform::BgraImage> FakeViewer::lastImage() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_;
}

std::chrono::steady_clock::time_point FakeClock::Now() {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
}

std::tm FakeClock::LocalTime() {
    std::lock_guard<std::mutex> lock(mutex_);
    return local_;
}

void FakeClock::Advance(std::chrono::milliseconds by) {
    std::lock_guard<std::mutex> lock(mutex_);
    now_ += by;
}

void FakeClock::SetLocalTime(const std::tm& time) {
    std::lock_guard<std::mutex> lock(mutex_);
    local_ = time;
}

// Entering here also marks the previous pass as finished, which is what Run counts. One grant is
// used up per return. Since woken_ is never cleared, each Wait after a Wake returns at once.
void SteppedPacer::Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waits_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return woken_ || granted_ > 0; });
    if (granted_ > 0) --granted_;
}

void SteppedPacer::Wake() {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
    changed_.notify_all();
}

bool SteppedPacer::WaitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return waits_ > 0 && granted_ == 0; });
}

// Call it with the render thread already parked in Wait. With waits_ at 1, Run(1) aims for 2,
// reached only when the thread comes back after its pass; before the first Wait, the target of 1
// would be met by merely arriving.
bool SteppedPacer::Run(int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::uint64_t target = waits_ + static_cast<std::uint64_t>(n);
    granted_ += static_cast<std::uint64_t>(n);
    changed_.notify_all();
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return waits_ >= target; });
}

std::shared_ptr<const CameraFrame> FrameOf(const cv::Mat& bgr) {
    auto frame = std::make_shared<CameraFrame>();
    frame->width = bgr.cols;
    frame->height = bgr.rows;
    frame->stride = bgr.cols * 3;
    frame->pixels.resize(static_cast<std::size_t>(frame->stride) * bgr.rows);
    // Goes row by row because a Mat may pad its rows, while the frame's stride is exactly three
    // bytes per pixel.
    for (int y = 0; y < bgr.rows; ++y)
        std::copy(bgr.ptr<std::uint8_t>(y), bgr.ptr<std::uint8_t>(y) + frame->stride,
                  frame->pixels.begin() + static_cast<std::ptrdiff_t>(y) * frame->stride);
    return frame;
}

cv::Mat BgrOf(const platform::BgraImage& image) {
    // Wraps the pixels without copying; cvtColor then fills a separate Mat, so the result outlives
    // the image.
    const cv::Mat bgra(image.height, image.width, CV_8UC4, const_cast<std::uint8_t*>(image.pixels.data()));
    cv::Mat bgr;
    cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
    return bgr;
}

cv::Mat AlphaOf(const platform::BgraImage& image) {
    const cv::Mat bgra(image.height, image.width, CV_8UC4, const_cast<std::uint8_t*>(image.pixels.data()));
    cv::Mat alpha;
    cv::extractChannel(bgra, alpha, 3);
    return alpha;
}

// Values wrap at 256: at x = 40, y = 0 blue is 280, stored as 24. Pixels stay distinct up to 256 x
// 256, as green fixes y and blue then fixes x.
cv::Mat AsymmetricPicture(int width, int height) {
    cv::Mat picture(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(y * 5),
                                                    static_cast<std::uint8_t>(x * 3 + y * 11));
    return picture;
}

cv::Mat PrintedPage(int width, int height) {
    cv::Mat page(height, width, CV_8UC3, cv::Scalar(235, 240, 245));
    int line = 0;
    // A height of 360 gives six baselines, 50 to 325; 60 or less leaves the page blank.
    for (int y = 50; y + 10 < height; y += 55, ++line)
        cv::putText(page, line % 2 ? "Reading the page" : "Printed text 123", cv::Point(30, y), cv::FONT_HERSHEY_SIMPLEX,
                    1.2, cv::Scalar(20, 20, 20), 3, cv::LINE_AA);
    return page;
}

// Stand-ins for what the camera renderer meets outside: the window, the clock, the pace of its
// passes; and small picture helpers for the renderer's tests.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "camera/renderer/CameraFrame.h"
#include "camera/renderer/RendererPorts.h"

// Records what the renderer asks of the window.
class FakeViewer : public RendererViewer {
public:
    struct Status {
        std::wstring text;
        bool force;
    };
    void ShowStatus(const std::wstring& text, bool force) override;
    void HideStatus() override;
    void OnReadingStateChanged() override;
    bool IsClosing() const override { return closing; }
    bool IsFrozen() const override { return frozen; }
    void PresentImage(std::shared_ptr<const platform::BgraImage> image) override;

    std::vector<Status> statuses() const;
    int hides() const;
    int presents() const;
    std::shared_ptr<const platform::BgraImage> lastImage() const;

    std::atomic<bool> closing{false};
    std::atomic<bool> frozen{false};
    std::atomic<int> readingChanges{0};

private:
    mutable std::mutex mutex_;
    std::vector<Status> statuses_;
    int hides_ = 0;
    int presents_ = 0;
    std::shared_ptr<const platform::BgraImage> last_;
};

// A clock that moves only when the test says so.
class FakeClock : public RenderClock {
public:
    std::chrono::steady_clock::time_point Now() override;
    std::tm LocalTime() override;
    void Advance(std::chrono::milliseconds by);
    void SetLocalTime(const std::tm& time);

private:
    std::mutex mutex_;
    std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
    std::tm local_{};
};

// Lets the render thread run exactly as many passes as the test grants.
class SteppedPacer : public RenderPacer {
public:
    void Wait() override;
    void Wake() override;
    // Waits (bounded) until the render thread waits for its next pass; true when it does.
    bool WaitIdle();
    // Grants n passes and waits (bounded) until they have run; true when they did.
    bool Run(int n);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t waits_ = 0;  // Wait() calls entered
    std::uint64_t granted_ = 0;
    bool woken_ = false;
};

// A camera frame from an 8-bit BGR picture.
std::shared_ptr<const CameraFrame> FrameOf(const cv::Mat& bgr);
// The BGR picture of a 32-bit image (alpha dropped), and its alpha alone.
cv::Mat BgrOf(const platform::BgraImage& image);
cv::Mat AlphaOf(const platform::BgraImage& image);
// A picture with no symmetry: each pixel differs from every other (for turns and mirrors).
cv::Mat AsymmetricPicture(int width, int height);
// Black print on white paper.
cv::Mat PrintedPage(int width, int height);

/*
 * Supplies the system clocks and a pacer that sleeps until a steady-clock deadline, moved on after
 * each wait.
 */
#include "camera/renderer/RendererPorts.h"

namespace {

class SystemRenderClock : public RenderClock {
public:
    std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }
    std::tm LocalTime() override {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return local;
    }
};

}  // namespace

std::shared_ptr<RenderClock> MakeSystemRenderClock() { return std::make_shared<SystemRenderClock>(); }

IntervalPacer::IntervalPacer(std::chrono::nanoseconds interval)
    : interval_(interval), next_(std::chrono::steady_clock::now() + interval) {}

void IntervalPacer::Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // `woken_` is tested under the mutex, so a Wake that comes before the wait is not lost.
    wake_.wait_until(lock, next_, [this] { return woken_; });
    const auto now = std::chrono::steady_clock::now();
    // With a 10 ms interval and a pass due at 100, returning at 104 makes the next due at 110,
    // returning at 125 makes it 135.
    next_ += interval_;
    if (next_ < now) next_ = now + interval_;  // late: no burst of passes to catch up
}

void IntervalPacer::Wake() {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
    wake_.notify_all();
}

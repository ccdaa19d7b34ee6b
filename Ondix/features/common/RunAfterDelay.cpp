#include "features/common/RunAfterDelay.h"

#include <chrono>
#include <thread>

namespace {

std::chrono::steady_clock::time_point DeadlineAfter(std::int64_t seconds) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point now = Clock::now();
    if (seconds <= 0) return now;
    // Clamp rather than overflow when the sum would pass the clock's largest value.
    auto room = std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now);
    if (seconds >= room.count()) return Clock::time_point::max();
    return now + std::chrono::seconds(seconds);
}

// The detached thread: sleeps until the deadline, then calls the function.
void RunAfterDelayThread(std::int64_t seconds, std::function<void()> function) {
    std::this_thread::sleep_until(DeadlineAfter(seconds));
    if (function) function();
}

}  // namespace

void RunAfterDelay(std::int64_t seconds, std::function<void()> function) {
    std::thread(RunAfterDelayThread, seconds, std::move(function)).detach();
}

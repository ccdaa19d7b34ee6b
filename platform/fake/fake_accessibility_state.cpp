/*
 * Keeps one flag and an ordered log of event names behind a single mutex, so a recorded flag
 * change and its log entry appear together to other threads, and readers get copies.
 */
#include "platform/fake/fake_accessibility_state.h"

namespace platform {

void FakeAccessibilityState::setScreenReaderFlag(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    flag_ = on;
    events_.push_back(on ? "flag on" : "flag off");
}

// Holds a value in every case: before the first set it is false, not an empty optional.
std::optional<bool> FakeAccessibilityState::readScreenReaderFlag() {
    std::lock_guard<std::mutex> lock(mutex_);
    return flag_;
}

void FakeAccessibilityState::presetScreenReaderFlag(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    flag_ = on;
}

void FakeAccessibilityState::sendAccessibilityKeySequence() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back("keys");
}

std::vector<std::string> FakeAccessibilityState::events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

bool FakeAccessibilityState::screenReaderFlag() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return flag_;
}

}  // namespace platform

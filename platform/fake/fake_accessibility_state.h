// Fake screen-reader state: records the flag changes and key sequences in order, from any thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/automation/accessibility_state.h"

namespace platform {

class FakeAccessibilityState : public AccessibilityState {
public:
    void setScreenReaderFlag(bool on) override;
    std::optional<bool> readScreenReaderFlag() override;
    void sendAccessibilityKeySequence() override;

    // The desktop's flag before the program touches it (not recorded as a call).
    void presetScreenReaderFlag(bool on);

    // "flag on", "flag off" and "keys", in the order of the calls.
    std::vector<std::string> events() const;
    bool screenReaderFlag() const;  // the last value set or preset (false at first)

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    bool flag_ = false;
};

}  // namespace platform

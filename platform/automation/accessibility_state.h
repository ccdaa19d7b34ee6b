// The system's screen-reader state: the flag that tells other programs an assistive program is
// running (so that they expose what they show to it), and the accessibility key sequence that
// goes with switching it (Windows+U on Windows).
//
// The real back end (platform/real, in ondix_platform_real) sets the AT-SPI bus status
// "IsEnabled" (org.a11y.Status on the session bus), which tells toolkits to serve their
// accessibility interfaces, and reads it back; it does nothing when no session bus is reachable. It does not touch
// "ScreenReaderEnabled", which desktops tie to starting their own screen reader. The key sequence
// is not sent on Linux: it has no meaning there and would type into the focused application.
// The fake records both calls.
#pragma once

#include <memory>
#include <optional>

namespace platform {

class AccessibilityState {
public:
    virtual ~AccessibilityState() = default;

    virtual void setScreenReaderFlag(bool on) = 0;
    // The flag as the desktop has it now; nothing when it cannot be read.
    virtual std::optional<bool> readScreenReaderFlag() = 0;
    virtual void sendAccessibilityKeySequence() = 0;
};

// The installed back end (the fake until one is installed) and its set function.
std::shared_ptr<AccessibilityState> accessibilityState();
void setAccessibilityState(std::shared_ptr<AccessibilityState> backend);

// The real back end (defined in ondix_platform_real).
std::shared_ptr<AccessibilityState> makeSystemAccessibilityState();

}  // namespace platform

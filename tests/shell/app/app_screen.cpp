/*
 * Starts a window manager on the display and judges from the screen's pixels whether the dashboard
 * is up. The manager counts as running once the root window names it, within a bounded wait. The
 * drawn check finds the window over the centre point, then captures a single row through its title
 * bar.
 */
#include "app_screen.h"

#include <spawn.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/real/x11/x11_services.h"
#include "test_support.h"

extern char** environ;

namespace apptest {

namespace {

constexpr int kTitleRow = 45;   // the dashboard's title bar is its top 90 pixels
constexpr int kMinWidth = 400;  // narrower: not the dashboard

bool WindowManagerClaimsTheScreen() {
    return testsupport::runProcess({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).output.find("window id") !=
           std::string::npos;
}

}  // namespace

DesktopWindowManager::DesktopWindowManager() {
    char* argv[] = {const_cast<char*>("evilwm"), nullptr};
    if (posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv, environ) != 0) pid_ = 0;
    // When the spawn failed, the zero pid skips the wait.
    running_ = pid_ > 0 && testsupport::waitFor(WindowManagerClaimsTheScreen, std::chrono::seconds(20));
}

DesktopWindowManager::~DesktopWindowManager() { testsupport::endProcess(pid_); }

ScreenCentre::ScreenCentre()
    : windows_(platform::makeX11Windows()),
      capture_(platform::makeX11ScreenCapture()),
      screen_(platform::makeX11Screen()->screenRect()) {}

ScreenCentre::~ScreenCentre() = default;

platform::Point ScreenCentre::Centre() const {
    return {(screen_.left + screen_.right) / 2, (screen_.top + screen_.bottom) / 2};
}

bool ScreenCentre::AnyWindow() { return windows_->windowFromPoint(Centre()) != 0; }

bool ScreenCentre::DashboardDrawn() {
    const platform::WindowHandle window = windows_->windowFromPoint(Centre());
    platform::Rect rect;
    if (!window || !windows_->windowRect(window, rect) || rect.width() < kMinWidth) return false;
    const int y = rect.top + kTitleRow;
    platform::BgraImage row;
    if (!capture_->capture({rect.left, y, rect.right, y + 1}, row)) return false;
    int titleColoured = 0;  // #383a49
    for (int x = 0; x < row.width; ++x) {
        const std::uint8_t* bgra = &row.pixels[static_cast<std::size_t>(x) * 4];
        // Pixels lie in memory as blue, green, red, so #383a49 is compared as 49, 3a, 38.
        if (bgra[0] == 0x49 && bgra[1] == 0x3a && bgra[2] == 0x38) ++titleColoured;
    }
    // Half the row is enough, which leaves room for text and buttons: of 800 pixels, 400 matches
    // pass and 399 do not.
    return titleColoured * 2 >= row.width;
}

}  // namespace apptest

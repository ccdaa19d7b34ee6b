// The display as a user's desktop has it, for the start-up's end-to-end tests and benchmark: a
// window manager (evilwm) that has claimed the screen, and a look at the screen itself, where the
// dashboard (800 x 600, centred) opens.
#pragma once

#include <sys/types.h>

#include <memory>

#include "platform/screen/screen.h"

namespace platform {
class ScreenCapture;
class Windows;
}  // namespace platform

namespace apptest {

// evilwm on the display while the object lives; running() once it has claimed the screen.
class DesktopWindowManager {
public:
    DesktopWindowManager();
    ~DesktopWindowManager();
    DesktopWindowManager(const DesktopWindowManager&) = delete;
    DesktopWindowManager& operator=(const DesktopWindowManager&) = delete;

    bool running() const { return running_; }

private:
    pid_t pid_ = 0;
    bool running_ = false;
};

// The screen's centre as the display server shows it (its own display connection).
class ScreenCentre {
public:
    ScreenCentre();
    ~ScreenCentre();

    bool Ready() const { return !screen_.isEmpty(); }
    // Some top-level window covers the centre (a program of an earlier run still there, say).
    bool AnyWindow();
    // The dashboard is on the screen and drawn: the window at the centre shows its title bar's
    // colour across most of a row through the title bar.
    bool DashboardDrawn();

private:
    platform::Point Centre() const;

    std::shared_ptr<platform::Windows> windows_;
    std::shared_ptr<platform::ScreenCapture> capture_;
    platform::Rect screen_;
};

}  // namespace apptest

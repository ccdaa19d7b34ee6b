// The input desktop and screen scaling (DPI).
//
// On X11 there is one desktop, "Default", which every thread may attach to, and the screen is
// 96 dpi. The fake can play the sign-in desktop ("winlogon"), an unreadable desktop (empty name),
// a refused attach and other DPI values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/screen/screen.h"

namespace platform {

// A thread's DPI awareness: in which coordinates it sees and places windows.
enum class DpiAwareness {
    Unaware,           // everything in 96-dpi coordinates
    SystemAware,
    PerMonitorAware,
    PerMonitorAwareV2,
};

constexpr int kDefaultDpi = 96;

class Desktop {
public:
    virtual ~Desktop() = default;

    // Name of the desktop that receives the user's input; empty when it cannot be read.
    virtual std::string inputDesktopName() = 0;

    // Attaches the calling thread to the input desktop. False when that is refused.
    virtual bool attachThreadToInputDesktop() = 0;

    // The calling thread's DPI awareness (Unaware until it is set).
    virtual void setThreadDpiAwareness(DpiAwareness awareness) = 0;
    virtual DpiAwareness threadDpiAwareness() = 0;

    // Effective DPI of the monitor nearest to a screen point, of a window's monitor, of the system.
    virtual int dpiForPoint(int x, int y) = 0;
    virtual int dpiForWindow(std::uintptr_t window) = 0;
    virtual int systemDpi() = 0;

    // Whether the system has a sign-in screen on which assistive programs run (and so a list of
    // them to register in). X11 has none.
    virtual bool hasAssistiveSignInScreen() { return false; }
};

// A physical screen point as a program that knows nothing of scaling sees it on a window's monitor:
// scaled by 96 over the window's DPI (unchanged at 96 dpi, as always on X11).
Point physicalToLogicalPoint(std::uintptr_t window, Point point);
// The reverse: a logical point of a window's monitor in physical pixels (scaled by the window's
// DPI over 96; unchanged at 96 dpi).
Point logicalToPhysicalPoint(std::uintptr_t window, Point point);

// The installed back end (the fake until one is installed) and its set function.
std::shared_ptr<Desktop> desktop();
void setDesktop(std::shared_ptr<Desktop> backend);

// The real back end: "Default", 96 dpi, attach always allowed, awareness kept per thread.
std::shared_ptr<Desktop> makeSystemDesktop();

}  // namespace platform

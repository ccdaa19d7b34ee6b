// Top-level windows: other programs' windows (the foreground window and the window gestures act on
// them) and the program's own overlay windows (highlights, larger text, indicator).
//
// A window is named by an opaque handle (0: none). A handle may go stale at any time when its
// window goes away: every operation then fails or does nothing, it never throws or blocks.
// Operations on other programs' windows are requests to the window manager: they return at once
// and do not wait for the window or its program to answer, so a hung program cannot stall the
// caller; a rectangle read right after a request may still show the old geometry.
//
// The real back end speaks X11 with the window manager conventions (EWMH); without a window
// manager, moves, resizes and activation are applied directly and maximise, minimise and
// stay-on-top do nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/screen/screen.h"

namespace platform {

using WindowHandle = std::uintptr_t;

enum class WindowState { Normal, Maximized, Minimized };

class Windows {
public:
    virtual ~Windows() = default;

    // --- any top-level window ---

    // The window that has the keyboard focus (the active window); 0 when there is none.
    virtual WindowHandle foregroundWindow() = 0;

    // The top-level window shown at a screen point (windows that let the pointer through, such as
    // our click-through overlays, are skipped); 0 when there is none.
    virtual WindowHandle windowFromPoint(Point p) = 0;

    // The window's outer rectangle on the screen, frame included. False when it cannot be read.
    virtual bool windowRect(WindowHandle window, Rect& rect) = 0;

    // Maximised, minimised or neither (a full-screen window counts as maximised). False when it
    // cannot be read.
    virtual bool windowState(WindowHandle window, WindowState& state) = 0;

    // The window's title; empty when it has none or it cannot be read.
    virtual std::wstring windowTitle(WindowHandle window) = 0;

    virtual void maximize(WindowHandle window) = 0;
    virtual void minimize(WindowHandle window) = 0;
    // Leaves the maximised (or full-screen) or minimised state; a minimised window is shown again.
    virtual void restore(WindowHandle window) = 0;
    // Asks the window to close, as its close button does; the program may refuse or ask first.
    virtual void close(WindowHandle window) = 0;

    // Moves the outer top-left corner to `position`; size and stacking order stay.
    virtual void setPosition(WindowHandle window, Point position) = 0;
    // Gives the window a new outer rectangle (position and size); the stacking order stays.
    virtual void setBounds(WindowHandle window, const Rect& bounds) = 0;

    // Keeps the window above normal windows (or no longer).
    virtual void setStayOnTop(WindowHandle window, bool onTop) = 0;

    // True when no other shown window lies above this one.
    virtual bool isTopOfStack(WindowHandle window) = 0;
    // True when the screen shows the window (its top-level window) over the whole of `rect`: it is
    // shown, holds the rectangle, and no other shown window above it in the stacking order meets the
    // rectangle (windows that let the pointer through, such as our overlays, do not count). False
    // when that cannot be told.
    virtual bool showsWindowOver(WindowHandle window, const Rect& rect) = 0;
    // Brings the window above all others without activating it.
    virtual void raise(WindowHandle window) = 0;
    // Gives the window the foreground and the keyboard focus, as a click on its taskbar entry does,
    // and brings it above the others. A request like the others: it does not wait for the window's
    // program, which may take a moment to answer (or keep the focus where it is).
    virtual void activate(WindowHandle window) = 0;

    // --- the program's own windows (GUI thread only: the toolkit is asked too) ---

    // The handle of one of our toolkit windows: `toolkitWindow` is what wxWindow::GetHandle()
    // returns for it (any window; its top-level window is taken). Creates the native window when
    // the toolkit has not made it yet. GUI thread only. 0 when there is none.
    virtual WindowHandle handleOfToolkitWindow(void* toolkitWindow) = 0;

    // Makes one of our windows an overlay: the window manager leaves it alone, so it has no frame,
    // no taskbar or switcher entry and never gets the focus, and it comes above the other windows
    // when it is shown (raise() keeps it there). Call it while the window is hidden, before it is
    // shown for the first time. False when the window cannot be changed.
    virtual bool makeOverlay(WindowHandle window) = 0;

    // Click-through: pointer input passes through the window to whatever lies below it.
    virtual bool setClickThrough(WindowHandle window, bool clickThrough) = 0;
};

// The installed back end (the fake until one is installed) and its set function.
std::shared_ptr<Windows> windows();
void setWindows(std::shared_ptr<Windows> backend);

}  // namespace platform

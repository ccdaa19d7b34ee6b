/*
 * Moves, sizes and maximises windows for the mouse gestures and the size hot-keys. Each operation
 * reads the window's present rectangle or state, works out a target and sends it to the window
 * manager; no state is kept between calls. Since such requests may take effect late, a restore is
 * waited for before the new size is read, and size and place go out together where both change.
 */
#include "features/input/WindowGestures.h"

#include <algorithm>
#include <chrono>
#include <thread>

using platform::Point;
using platform::Rect;
using platform::WindowHandle;
using platform::WindowState;

namespace {

// Returns the top left corner that puts the middle of the rectangle on the point: 800 x 600 around
// (1000, 500) starts at (600, 200).
Point CentredAt(Point point, int width, int height) { return {point.x - width / 2, point.y - height / 2}; }

// A window whose state cannot be read counts as not normal, so callers leave it alone.
bool IsNormal(platform::Windows& windows, WindowHandle window) {
    WindowState state = WindowState::Normal;
    return windows.windowState(window, state) && state == WindowState::Normal;
}

// The window manager carries a restore out after the request returns: until it has, the window
// still reads as maximised with the maximised rectangle. Waits for that a short while.
void WaitUntilRestored(platform::Windows& windows, WindowHandle window, const Rect& before) {
    // Gives up silently after 500 ms; the caller then goes on with whatever rectangle the window
    // reports.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    for (;;) {
        Rect now;
        if (IsNormal(windows, window) && windows.windowRect(window, now) && now != before) return;
        if (std::chrono::steady_clock::now() >= end) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

WindowHandle NormalForegroundWindow() {
    auto windows = platform::windows();
    WindowHandle window = windows->foregroundWindow();
    return window && IsNormal(*windows, window) ? window : 0;
}

// The top left corner stays put and an axis with step 0 keeps its size. At left 1500 on a monitor
// ending at 1920, width 415 plus 10 is cut to 420; the lower limit of 1 keeps the size positive.
void StepForegroundWindowSize(int dw, int dh) {
    WindowHandle window = NormalForegroundWindow();
    if (!window) return;
    auto windows = platform::windows();
    Rect rect;
    platform::Monitor monitor;
    if (!windows->windowRect(window, rect) || !platform::screen()->monitorFromRect(rect, monitor)) return;
    int width = rect.width();
    int height = rect.height();
    if (dw != 0) width = std::max(std::min(width + dw, monitor.bounds.right - rect.left), 1);
    if (dh != 0) height = std::max(std::min(height + dh, monitor.bounds.bottom - rect.top), 1);
    windows->setBounds(window, Rect::fromSize(rect.left, rect.top, width, height));
}

// The restore comes first so that the window can be moved to the monitor it is to fill. With no
// monitor given it is maximised where it is.
void MaximizeOnMonitor(WindowHandle window, const platform::Monitor* monitor) {
    auto windows = platform::windows();
    if (monitor) {
        windows->restore(window);
        windows->setPosition(window, {monitor->bounds.left, monitor->bounds.top});
    }
    windows->maximize(window);
}

void CenterWindowOnPoint(WindowHandle window, Point point) {
    auto windows = platform::windows();
    Rect before;
    const bool wasNormal = IsNormal(*windows, window);
    const bool haveBefore = windows->windowRect(window, before);
    windows->restore(window);
    // A window that was already normal must not be waited for: its rectangle would not change and
    // the wait would run its full time.
    if (!wasNormal && haveBefore) WaitUntilRestored(*windows, window, before);
    Rect rect;
    if (!windows->windowRect(window, rect)) return;
    windows->setPosition(window, CentredAt(point, rect.width(), rect.height()));
}

// A step is a tenth of the size, half of it on each side: 1000 x 800 grows to 1100 x 880 or
// shrinks to 900 x 720.
void WheelResizeWindow(WindowHandle window, bool grow) {
    auto windows = platform::windows();
    Rect r;
    platform::Monitor monitor;
    if (!windows->windowRect(window, r) || !platform::screen()->monitorFromRect(r, monitor)) return;
    const Rect& m = monitor.bounds;  // the whole monitor, not its work area
    const int w = r.width(), h = r.height();
    const int sw = w / 10, sh = h / 10;
    const int dx = sw / 2, dy = sh / 2;

    Rect target = r;
    if (grow) {
        // Growing needs room left on all four sides; otherwise the size stays, though the window
        // is still centred on the pointer below.
        if (r.left - dx > m.left && r.top - dy > m.top && r.right + dx < m.right && r.bottom + dy < m.bottom)
            target = Rect::fromSize(r.left - dx, r.top - dy, w + sw, h + sh);
    } else {
        target = Rect::fromSize(r.left + dx, r.top + dy, w - sw, h - sh);
    }

    // The new size and the centring on the pointer go to the window manager as one request: a
    // rectangle read between two requests could still show the old size.
    Point pointer;
    // Without a pointer position the target keeps its place around the window's old middle.
    const bool centred = platform::screen()->cursorPosition(pointer);
    if (centred) {
        Point corner = CentredAt(pointer, target.width(), target.height());
        target = Rect::fromSize(corner.x, corner.y, target.width(), target.height());
    }
    if (target == r) return;
    if (target.width() == w && target.height() == h) windows->setPosition(window, {target.left, target.top});
    else windows->setBounds(window, target);
}

// Puts the window's middle under the pointer; maximised and minimised windows are left where they
// are.
void MoveForegroundWindowToPointer() {
    WindowHandle window = NormalForegroundWindow();
    if (!window) return;
    auto windows = platform::windows();
    Rect rect;
    Point pointer;
    if (!windows->windowRect(window, rect) || !platform::screen()->cursorPosition(pointer)) return;
    windows->setPosition(window, CentredAt(pointer, rect.width(), rect.height()));
}

// Fake windows: a scripted set of top-level windows in a stacking order, a scripted foreground
// window, and a record of every operation asked for. Operations change the scripted windows as a
// window manager would (maximise marks the window maximised, moves change its rectangle, ...).
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/screen/windows.h"

namespace platform {

class FakeWindows : public Windows {
public:
    struct Window {
        Rect rect;
        WindowState state = WindowState::Normal;
        std::wstring title;
        bool shown = true;
        bool stayOnTop = false;
        bool overlay = false;
        bool clickThrough = false;
        bool closed = false;  // close() was asked; the window stays until removeWindow()
    };

    // One operation as it was asked for.
    struct Call {
        std::string op;  // "maximize", "minimize", "restore", "close", "setPosition", "setBounds",
                         // "setStayOnTop", "raise", "activate", "makeOverlay", "setClickThrough"
        WindowHandle window = 0;
        Rect rect;       // setBounds: the bounds; setPosition: the position as left/top
        bool flag = false;  // setStayOnTop, setClickThrough: the value
    };

    WindowHandle foregroundWindow() override;
    WindowHandle windowFromPoint(Point p) override;
    bool windowRect(WindowHandle window, Rect& rect) override;
    bool windowState(WindowHandle window, WindowState& state) override;
    std::wstring windowTitle(WindowHandle window) override;
    void maximize(WindowHandle window) override;
    void minimize(WindowHandle window) override;
    void restore(WindowHandle window) override;
    void close(WindowHandle window) override;
    void setPosition(WindowHandle window, Point position) override;
    void setBounds(WindowHandle window, const Rect& bounds) override;
    void setStayOnTop(WindowHandle window, bool onTop) override;
    bool isTopOfStack(WindowHandle window) override;
    bool showsWindowOver(WindowHandle window, const Rect& rect) override;
    void raise(WindowHandle window) override;
    // Raises the window and makes it the foreground window (nothing but the record when it is gone).
    void activate(WindowHandle window) override;
    WindowHandle handleOfToolkitWindow(void* toolkitWindow) override;
    bool makeOverlay(WindowHandle window) override;
    bool setClickThrough(WindowHandle window, bool clickThrough) override;

    // Scripting. A new window goes on top of the stacking order; its handle is returned.
    WindowHandle addWindow(const Window& window);
    // The same for a window of a given handle (one the fake automation names as an element's window).
    void addWindowAs(WindowHandle handle, const Window& window);
    void removeWindow(WindowHandle window);
    void setWindow(WindowHandle window, const Window& state);
    void setForeground(WindowHandle window);
    // Where a maximised window goes (the bounds its maximise gives); without it the rectangle stays.
    void setMaximizedRect(const Rect& rect);
    // Rectangle reads fail for this window from now on (it stays otherwise).
    void setRectUnreadable(WindowHandle window, bool unreadable);

    bool window(WindowHandle handle, Window& out) const;
    std::vector<WindowHandle> stackingOrder() const;  // bottom to top
    std::vector<Call> calls() const;
    void clearCalls();

private:
    Window* find(WindowHandle handle);
    // Puts a known window at the top of the stacking order; false when there is no such window.
    bool moveToTop(WindowHandle window);
    void record(const Call& call);

    mutable std::mutex mutex_;
    std::map<WindowHandle, Window> windows_;
    std::map<WindowHandle, Rect> restoreRects_;
    std::map<void*, WindowHandle> toolkitWindows_;
    std::map<WindowHandle, bool> rectUnreadable_;
    std::vector<WindowHandle> stack_;  // bottom to top
    std::vector<Call> calls_;
    WindowHandle foreground_ = 0;
    WindowHandle nextHandle_ = 0x1000;
    bool haveMaximizedRect_ = false;
    Rect maximizedRect_;
};

}  // namespace platform

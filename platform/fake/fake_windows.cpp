/*
 * Keeps a scripted desktop in memory and answers window questions from it. windows_ holds each
 * window's state and stack_ its place, bottom to top; a handle is in both or in neither, and the
 * walks over stack_ rely on that because at() throws for a missing one. Operations first record
 * what was asked, even for an unknown handle, and then change the window; scripting and reading
 * methods leave no record. Public methods take the non-recursive mutex_ themselves, so they must
 * not call one another, while the private helpers expect it to be held.
 */
#include "platform/fake/fake_windows.h"

#include <algorithm>

namespace platform {

// The pointer aims into windows_, so it is good only while mutex_ is held and the entry is not
// erased; null means an unknown handle.
FakeWindows::Window* FakeWindows::find(WindowHandle handle) {
    auto it = windows_.find(handle);
    return it == windows_.end() ? nullptr : &it->second;
}

void FakeWindows::record(const Call& call) { calls_.push_back(call); }

WindowHandle FakeWindows::foregroundWindow() {
    std::lock_guard<std::mutex> lock(mutex_);
    // setForeground() stores a handle unchecked, so one that names no window reads as 0 here.
    return find(foreground_) ? foreground_ : 0;
}

WindowHandle FakeWindows::windowFromPoint(Point p) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Goes from the top down so that the uppermost window able to take the point wins; hidden,
    // minimised and click-through ones let it pass to those below.
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
        const Window& w = windows_.at(*it);
        if (w.shown && !w.clickThrough && w.state != WindowState::Minimized && w.rect.contains(p)) return *it;
    }
    return 0;
}

bool FakeWindows::windowRect(WindowHandle window, Rect& rect) {
    std::lock_guard<std::mutex> lock(mutex_);
    Window* w = find(window);
    if (!w || rectUnreadable_[window]) return false;
    rect = w->rect;
    return true;
}

bool FakeWindows::windowState(WindowHandle window, WindowState& state) {
    std::lock_guard<std::mutex> lock(mutex_);
    Window* w = find(window);
    if (!w) return false;
    state = w->state;
    return true;
}

std::wstring FakeWindows::windowTitle(WindowHandle window) {
    std::lock_guard<std::mutex> lock(mutex_);
    Window* w = find(window);
    return w ? w->title : std::wstring();
}

void FakeWindows::maximize(WindowHandle window) {
    std::lock_guard<std::mutex> lock(mutex_);
    record({"maximize", window, Rect{}, false});
    Window* w = find(window);
    if (!w) return;
    // Only a normal window's rectangle is saved. Maximise, minimise, then restore therefore brings
    // back the first rectangle, since the minimise finds the state Maximized and does not
    // overwrite it.
    if (w->state == WindowState::Normal) restoreRects_[window] = w->rect;
    w->state = WindowState::Maximized;
    if (haveMaximizedRect_) w->rect = maximizedRect_;
}

void FakeWindows::minimize(WindowHandle window) {
    std::lock_guard<std::mutex> lock(mutex_);
    record({"minimize", window, Rect{}, false});
    Window* w = find(window);
    if (!w) return;
    if (w->state == WindowState::Normal) restoreRects_[window] = w->rect;
    w->state = WindowState::Minimized;
}

void FakeWindows::restore(WindowHandle window) {
    std::lock_guard<std::mutex> lock(mutex_);
    record({"restore", window, Rect{}, false});
    Window* w = find(window);
    // Without this return a normal window moved since its last restore would jump back to the old
    // saved rectangle, as the entry is kept after use.
    if (!w || w->state == WindowState::Normal) return;
    w->state = WindowState::Normal;
    auto saved = restoreRects_.find(window);
    // A window scripted as maximised or minimised from the start has nothing saved and keeps its
    // rectangle.
    if (saved != restoreRects_.end()) w->rect = saved->second;
}

void FakeWindows::close(WindowHandle window) {
    std::lock_guard<std::mutex> lock(mutex_);
    record({"close", window, Rect{}, false});
    if (Window* w = find(window)) w->closed = true;
}

void FakeWindows::setPosition(WindowHandle window, Point position) {
    std::lock_guard<std::mutex> lock(mutex_);
    record({"setPosition", window, Rect{position.x, position.y, position.x, position.y}, false});
    Window* w = find(window);
    if (!w) return;
    w->rect = Rect::fromSize(position.x, position.y, w->rect.width(), w->rect.height());
}

void FakeWindows::setBounds(WindowHandle window, const Rect& bounds) {
    std::lock_guard<std::mutex> lock(mutex_);
    record({"setBounds", window, bounds, false});
    if (Window* w = find(window)) w->rect = bounds;
}

void FakeWindows::setStayOnTop(WindowHandle window, bool onTop) {
    std::lock_guard<std::mutex> lock(mutex_);
    record({"setStayOnTop", window, Rect{}, onTop});
    if (Window* w = find(window)) w->stayOnTop = onTop;
}

bool FakeWindows::isTopOfStack(WindowHandle window) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Hidden windows, such as toolkit windows just registered, do not count; the first shown one
    // from the top decides.
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
        if (windows_.at(*it).shown) return *it == window;
    }
    return false;
}

bool FakeWindows::showsWindowOver(WindowHandle window, const Rect& rect) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto shown = [&](const Window& w) { return w.shown && w.state != WindowState::Minimized; };
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
        const Window& w = windows_.at(*it);
        // Reached only when no window above blocks rect. The intersection equals rect only if the
        // window holds all of it: with a window from 0 to 100, a rect from 10 to 120 is cut to 10
        // to 100 and gives false.
        if (*it == window) return !rect.isEmpty() && shown(w) && intersectRects(w.rect, rect) == rect;
        if (shown(w) && !w.clickThrough && !intersectRects(w.rect, rect).isEmpty()) return false;
    }
    return false;
}

void FakeWindows::raise(WindowHandle window) {
    std::lock_guard<std::mutex> lock(mutex_);
    record({"raise", window, Rect{}, false});
    moveToTop(window);
}

void FakeWindows::activate(WindowHandle window) {
    std::lock_guard<std::mutex> lock(mutex_);
    record({"activate", window, Rect{}, false});
    if (moveToTop(window)) foreground_ = window;
}

bool FakeWindows::moveToTop(WindowHandle window) {
    auto it = std::find(stack_.begin(), stack_.end(), window);
    if (it == stack_.end()) return false;
    stack_.erase(it);
    stack_.push_back(window);
    return true;
}

WindowHandle FakeWindows::handleOfToolkitWindow(void* toolkitWindow) {
    if (!toolkitWindow) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = toolkitWindows_.find(toolkitWindow);
    // The same pointer keeps its handle until removeWindow() drops the entry.
    if (it != toolkitWindows_.end()) return it->second;
    WindowHandle handle = nextHandle_++;
    Window w;
    // Starts hidden, so hit tests and stacking checks pass over it until setWindow() shows it.
    w.shown = false;
    windows_[handle] = w;
    stack_.push_back(handle);
    toolkitWindows_[toolkitWindow] = handle;
    return handle;
}

bool FakeWindows::makeOverlay(WindowHandle window) {
    std::lock_guard<std::mutex> lock(mutex_);
    record({"makeOverlay", window, Rect{}, false});
    Window* w = find(window);
    if (!w) return false;
    w->overlay = true;
    return true;
}

bool FakeWindows::setClickThrough(WindowHandle window, bool clickThrough) {
    std::lock_guard<std::mutex> lock(mutex_);
    record({"setClickThrough", window, Rect{}, clickThrough});
    Window* w = find(window);
    if (!w) return false;
    w->clickThrough = clickThrough;
    return true;
}

WindowHandle FakeWindows::addWindow(const Window& window) {
    std::lock_guard<std::mutex> lock(mutex_);
    WindowHandle handle = nextHandle_++;
    windows_[handle] = window;
    stack_.push_back(handle);
    return handle;
}

void FakeWindows::addWindowAs(WindowHandle handle, const Window& window) {
    std::lock_guard<std::mutex> lock(mutex_);
    windows_[handle] = window;
    // A handle already known is taken out first, so that it stands in stack_ once and ends on top.
    stack_.erase(std::remove(stack_.begin(), stack_.end(), handle), stack_.end());
    stack_.push_back(handle);
}

void FakeWindows::removeWindow(WindowHandle window) {
    std::lock_guard<std::mutex> lock(mutex_);
    windows_.erase(window);
    stack_.erase(std::remove(stack_.begin(), stack_.end(), window), stack_.end());
    for (auto it = toolkitWindows_.begin(); it != toolkitWindows_.end();) {
        // erase() gives the next valid iterator; stepping on from an erased one would be
        // undefined. Dropping the pointer makes the next handleOfToolkitWindow() for it hand out a
        // new handle.
        it = it->second == window ? toolkitWindows_.erase(it) : std::next(it);
    }
    if (foreground_ == window) foreground_ = 0;
}

void FakeWindows::setWindow(WindowHandle window, const Window& state) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces every field, closed included, but not the place in the stacking order.
    if (Window* w = find(window)) *w = state;
}

void FakeWindows::setForeground(WindowHandle window) {
    std::lock_guard<std::mutex> lock(mutex_);
    foreground_ = window;
}

void FakeWindows::setMaximizedRect(const Rect& rect) {
    std::lock_guard<std::mutex> lock(mutex_);
    haveMaximizedRect_ = true;
    maximizedRect_ = rect;
}

void FakeWindows::setRectUnreadable(WindowHandle window, bool unreadable) {
    std::lock_guard<std::mutex> lock(mutex_);
    rectUnreadable_[window] = unreadable;
}

bool FakeWindows::window(WindowHandle handle, Window& out) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = windows_.find(handle);
    if (it == windows_.end()) return false;
    out = it->second;
    return true;
}

std::vector<WindowHandle> FakeWindows::stackingOrder() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stack_;
}

std::vector<FakeWindows::Call> FakeWindows::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

void FakeWindows::clearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

}  // namespace platform

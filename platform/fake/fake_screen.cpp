/*
 * Answers pointer and monitor queries from state that the setters script, with mutex_ guarding
 * each access. setCursorPosition() moves the same cursor_ that cursorPosition() reads, so a move
 * shows up in the next read.
 */
#include "platform/fake/fake_screen.h"

#include <algorithm>

namespace platform {

bool FakeScreen::cursorPosition(Point& position) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Leaves the caller's position untouched. Moves still succeed and are recorded in this state.
    if (cursorUnreadable_) return false;
    position = cursor_;
    return true;
}

bool FakeScreen::setCursorPosition(Point position) {
    std::lock_guard<std::mutex> lock(mutex_);
    moves_.push_back(position);
    cursor_ = position;
    return true;
}

std::vector<Monitor> FakeScreen::monitors() {
    std::lock_guard<std::mutex> lock(mutex_);
    return monitors_;
}

Rect FakeScreen::screenRect() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (monitors_.empty()) return Rect{};
    // Starts from a real monitor, not from zeros, so that a layout away from the origin isn't
    // stretched to it. Monitors spanning 0 to 1280 and -1024 to 0 give -1024 to 1280.
    Rect all = monitors_.front().bounds;
    for (const Monitor& m : monitors_) {
        all.left = std::min(all.left, m.bounds.left);
        all.top = std::min(all.top, m.bounds.top);
        all.right = std::max(all.right, m.bounds.right);
        all.bottom = std::max(all.bottom, m.bounds.bottom);
    }
    return all;
}

void FakeScreen::setCursor(Point position) {
    std::lock_guard<std::mutex> lock(mutex_);
    cursor_ = position;
}

void FakeScreen::setCursorUnreadable(bool unreadable) {
    std::lock_guard<std::mutex> lock(mutex_);
    cursorUnreadable_ = unreadable;
}

void FakeScreen::setMonitors(std::vector<Monitor> monitors) {
    std::lock_guard<std::mutex> lock(mutex_);
    monitors_ = std::move(monitors);
}

std::vector<Point> FakeScreen::cursorMoves() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return moves_;
}

}  // namespace platform

// Fake screen: a scripted pointer position (that can be made unreadable) and scripted monitors;
// one 1280 x 800 primary monitor until the test says otherwise. Pointer moves are recorded.
#pragma once

#include <mutex>
#include <vector>

#include "platform/screen/screen.h"

namespace platform {

class FakeScreen : public Screen {
public:
    bool cursorPosition(Point& position) override;
    bool setCursorPosition(Point position) override;
    std::vector<Monitor> monitors() override;
    Rect screenRect() override;

    void setCursor(Point position);
    void setCursorUnreadable(bool unreadable);
    void setMonitors(std::vector<Monitor> monitors);

    std::vector<Point> cursorMoves() const;  // what setCursorPosition() was asked, in order

private:
    mutable std::mutex mutex_;
    Point cursor_;
    bool cursorUnreadable_ = false;
    std::vector<Monitor> monitors_{Monitor{{0, 0, 1280, 800}, {0, 0, 1280, 800}, true, "screen"}};
    std::vector<Point> moves_;
};

}  // namespace platform

// The screen: the pointer position and the monitors with their rectangles and work areas.
//
// Coordinates are screen pixels with (0, 0) at the top-left corner of the whole screen. A
// rectangle is (left, top, right, bottom) with right and bottom outside it, as the program's
// arithmetic expects. The real back end reads X11 (pointer query, RandR, the window manager's work
// area); the fake is scripted.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }
    friend bool operator!=(const Point& a, const Point& b) { return !(a == b); }
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    static Rect fromSize(int x, int y, int width, int height) { return {x, y, x + width, y + height}; }
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    friend bool operator==(const Rect& a, const Rect& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
    friend bool operator!=(const Rect& a, const Rect& b) { return !(a == b); }
};

// The intersection of two rectangles; empty (all zero) when they do not meet.
Rect intersectRects(const Rect& a, const Rect& b);

struct Monitor {
    Rect bounds;     // the whole monitor
    Rect workArea;   // the part not taken by panels and docks (the bounds when nothing is taken)
    bool primary = false;
    std::string name;  // the output's name ("HDMI-1"); may be empty
};

// Picks from `monitors` the one nearest to a point or a rectangle, as the program's "nearest
// monitor" look-ups need: the monitor holding the point (the rectangle's largest overlap), else the
// one at the smallest distance. Index into `monitors`; -1 when the list is empty.
int nearestMonitorToPoint(const std::vector<Monitor>& monitors, Point p);
int nearestMonitorToRect(const std::vector<Monitor>& monitors, const Rect& r);

class Screen {
public:
    virtual ~Screen() = default;

    // The pointer position; false when it cannot be read (no display, pointer on another screen).
    virtual bool cursorPosition(Point& position) = 0;

    // Moves the pointer. False when that cannot be done.
    virtual bool setCursorPosition(Point position) = 0;

    // Every active monitor; the primary one is marked. Empty when nothing can be read.
    virtual std::vector<Monitor> monitors() = 0;

    // The whole screen (all monitors together); empty when it cannot be read.
    virtual Rect screenRect() = 0;

    // The monitor nearest to a point or to a rectangle (see nearestMonitorTo*). False when there is
    // no monitor information.
    bool monitorFromPoint(Point p, Monitor& monitor);
    bool monitorFromRect(const Rect& r, Monitor& monitor);
};

// The installed back end (the fake until one is installed) and its set function.
std::shared_ptr<Screen> screen();
void setScreen(std::shared_ptr<Screen> backend);

}  // namespace platform

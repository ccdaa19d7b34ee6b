/*
 * Holds the screen back end in one process-wide slot and picks the monitor nearest to a point or
 * rectangle. Both look-ups of Screen fetch a new monitor list and end in nearestMonitorToRect,
 * which tries the largest overlap first and falls back to the smallest distance.
 */
#include "platform/screen/screen.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/core/backend.h"
#include "platform/fake/fake_screen.h"

namespace platform {

namespace {

BackendSlot<Screen, FakeScreen>& screenSlot() {
    static auto* slot = new BackendSlot<Screen, FakeScreen>;
    return *slot;
}

// Gap between two ranges [a0, a1) and [b0, b1) along one axis; 0 when they overlap.
std::int64_t gap(int a0, int a1, int b0, int b1) {
    // The right edge is exclusive, so the 1 makes this the distance between the nearest pixels:
    // [0, 1920) and [1920, 1921) are 1 apart, and 0 is left for overlap.
    if (a1 <= b0) return std::int64_t(b0) - a1 + 1;
    if (b1 <= a0) return std::int64_t(a0) - b1 + 1;
    return 0;
}

std::int64_t squaredDistance(const Rect& a, const Rect& b) {
    std::int64_t dx = gap(a.left, a.right, b.left, b.right);
    std::int64_t dy = gap(a.top, a.bottom, b.top, b.bottom);
    return dx * dx + dy * dy;
}

}  // namespace

std::shared_ptr<Screen> screen() { return screenSlot().get(); }
void setScreen(std::shared_ptr<Screen> backend) { screenSlot().set(std::move(backend)); }

Rect intersectRects(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Callers multiply width by height; rectangles apart on both axes would otherwise give two
    // negative sizes and a positive area.
    if (r.isEmpty()) return Rect{};
    return r;
}

int nearestMonitorToPoint(const std::vector<Monitor>& monitors, Point p) {
    // A one-pixel rectangle overlaps a monitor exactly when that monitor contains the point.
    return nearestMonitorToRect(monitors, Rect{p.x, p.y, p.x + 1, p.y + 1});
}

int nearestMonitorToRect(const std::vector<Monitor>& monitors, const Rect& r) {
    // A rectangle without area stands for its top-left pixel.
    Rect area = r.isEmpty() ? Rect{r.left, r.top, r.left + 1, r.top + 1} : r;
    int best = -1;
    std::int64_t bestOverlap = 0;
    for (size_t i = 0; i < monitors.size(); ++i) {
        Rect common = intersectRects(area, monitors[i].bounds);
        std::int64_t overlap = std::int64_t(common.width()) * common.height();
        // Strict comparison: on equal overlap the earlier monitor wins, and zero overlap never
        // selects one.
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            best = int(i);
        }
    }
    if (best >= 0) return best;
    // Reached only when no monitor overlaps the area; squared distances order the same as real
    // ones, without a root.
    std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
    for (size_t i = 0; i < monitors.size(); ++i) {
        std::int64_t d = squaredDistance(area, monitors[i].bounds);
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i);
        }
    }
    return best;
}

bool Screen::monitorFromPoint(Point p, Monitor& monitor) {
    std::vector<Monitor> all = monitors();
    int i = nearestMonitorToPoint(all, p);
    // An empty list gives -1, and the caller's monitor stays untouched.
    if (i < 0) return false;
    monitor = all[i];
    return true;
}

bool Screen::monitorFromRect(const Rect& r, Monitor& monitor) {
    std::vector<Monitor> all = monitors();
    int i = nearestMonitorToRect(all, r);
    if (i < 0) return false;
    monitor = all[i];
    return true;
}

}  // namespace platform

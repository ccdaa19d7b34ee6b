// Picking the nearest monitor to a point or a rectangle.
#include <gtest/gtest.h>

#include "platform/screen/screen.h"

using namespace platform;

namespace {

// Two monitors side by side, the right one lower and smaller, with a gap below it.
std::vector<Monitor> twoMonitors() {
    return {Monitor{{0, 0, 1280, 800}, {0, 0, 1280, 770}, true, "left"},
            Monitor{{1280, 100, 2304, 868}, {1280, 100, 2304, 868}, false, "right"}};
}

TEST(MonitorGeometry, NearestMonitorToPoint) {
    struct Case {
        Point p;
        int expected;
    } cases[] = {
        {{10, 10}, 0},       {{1279, 799}, 0},  // inside the left one, last pixel included
        {{1280, 100}, 1},    {{2000, 500}, 1},
        {{2000, 20}, 1},     // 80 px above the right monitor
        {{1300, 20}, 0},     // 21 px right of the left monitor beats 80 px above the right one
        {{1275, 850}, 1},    // 5 px left of the right monitor beats 51 px below the left one
        {{-50, 400}, 0},     {{5000, 5000}, 1},
    };
    auto monitors = twoMonitors();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.p.x << "," << c.p.y);
        EXPECT_EQ(nearestMonitorToPoint(monitors, c.p), c.expected);
    }
    EXPECT_EQ(nearestMonitorToPoint({}, Point{0, 0}), -1);
}

TEST(MonitorGeometry, NearestMonitorToRectTakesTheLargestOverlap) {
    auto monitors = twoMonitors();
    EXPECT_EQ(nearestMonitorToRect(monitors, Rect{1200, 200, 1400, 300}), 1);  // 120 px on the right one
    EXPECT_EQ(nearestMonitorToRect(monitors, Rect{1100, 200, 1300, 300}), 0);
    EXPECT_EQ(nearestMonitorToRect(monitors, Rect{3000, 0, 3100, 100}), 1);   // off screen: nearest
    EXPECT_EQ(nearestMonitorToRect(monitors, Rect{1500, 500, 1500, 500}), 1);  // no area: its corner
}

TEST(MonitorGeometry, ScreenLooksUpMonitorsThroughTheBackEnd) {
    struct TwoMonitorScreen : Screen {
        bool cursorPosition(Point&) override { return false; }
        bool setCursorPosition(Point) override { return false; }
        std::vector<Monitor> monitors() override { return list; }
        Rect screenRect() override { return {}; }
        std::vector<Monitor> list = twoMonitors();
    } screen;
    Monitor m;
    ASSERT_TRUE(screen.monitorFromPoint(Point{2000, 10}, m));
    EXPECT_EQ(m.name, "right");
    ASSERT_TRUE(screen.monitorFromRect(Rect{0, 0, 10, 10}, m));
    EXPECT_EQ(m.name, "left");
    screen.list.clear();
    EXPECT_FALSE(screen.monitorFromPoint(Point{0, 0}, m));
}

TEST(MonitorGeometry, Intersection) {
    EXPECT_EQ(intersectRects(Rect{0, 0, 10, 10}, Rect{5, 5, 20, 20}), (Rect{5, 5, 10, 10}));
    EXPECT_EQ(intersectRects(Rect{0, 0, 10, 10}, Rect{10, 0, 20, 10}), Rect{});
}

}  // namespace

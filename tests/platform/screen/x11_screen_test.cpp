// The screen and screen capture over X11 under Xvfb (a 1280 x 800 screen).
#include <gtest/gtest.h>

#include <sstream>

#include "platform/real/x11/x11_services.h"
#include "x11_test_support.h"

using namespace platform;
using x11test::waitUntil;
using x11test::xdotool;

namespace {

TEST(X11Screen, PointerPositionBothWays) {
    ASSERT_EQ(xdotool({"mousemove", "321", "123"}), 0);
    Point p;
    ASSERT_TRUE(screen()->cursorPosition(p));
    EXPECT_EQ(p, (Point{321, 123}));

    ASSERT_TRUE(screen()->setCursorPosition({500, 400}));
    std::string where;
    ASSERT_EQ(xdotool({"getmouselocation"}, &where), 0);
    EXPECT_NE(where.find("x:500 y:400"), std::string::npos) << where;
}

TEST(X11Screen, MonitorsOfTheVirtualScreen) {
    std::vector<Monitor> monitors = screen()->monitors();
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0].bounds, (Rect{0, 0, 1280, 800}));
    EXPECT_EQ(monitors[0].workArea, monitors[0].bounds);  // no panels without a desktop
    EXPECT_TRUE(monitors[0].primary);
    EXPECT_EQ(screen()->screenRect(), (Rect{0, 0, 1280, 800}));
    Monitor m;
    ASSERT_TRUE(screen()->monitorFromPoint({5000, -20}, m));
    EXPECT_EQ(m.bounds, monitors[0].bounds);
}

// Four coloured quarters of 40 x 30 pixels each, at (x, y).
struct Pattern {
    int x, y;
    wxColour colours[4] = {wxColour(255, 0, 0), wxColour(0, 255, 0), wxColour(0, 0, 255), wxColour(255, 255, 0)};
    // The colour expected at (px, py) inside the pattern.
    const wxColour& at(int px, int py) const { return colours[(px - x >= 40 ? 1 : 0) + (py - y >= 30 ? 2 : 0)]; }
};

bool pixelIs(const BgraImage& image, int x, int y, const wxColour& c) {
    const std::uint8_t* p = &image.pixels[(size_t(y) * image.width + x) * 4];
    return p[0] == c.Blue() && p[1] == c.Green() && p[2] == c.Red() && p[3] == 255;
}

TEST(X11ScreenCapture, CapturesAKnownPatternExactly) {
    Pattern pattern{500, 300};
    std::vector<x11test::ColourFrame*> quarters;
    for (int i = 0; i < 4; ++i) {
        Rect r = Rect::fromSize(pattern.x + (i % 2) * 40, pattern.y + (i / 2) * 30, 40, 30);
        auto* f = new x11test::ColourFrame(r, pattern.colours[i]);
        windows()->makeOverlay(f->handle());
        f->ShowWithoutActivating();
        quarters.push_back(f);
    }
    // One pixel of margin all round, so the edges of the pattern are checked too.
    const Rect area = Rect::fromSize(pattern.x - 1, pattern.y - 1, 82, 62);
    auto matches = [&](const BgraImage& image) {
        if (image.width != 82 || image.height != 62) return false;
        for (int y = 1; y < 61; ++y)
            for (int x = 1; x < 81; ++x)
                if (!pixelIs(image, x, y, pattern.at(area.left + x, area.top + y))) return false;
        return true;
    };
    for (bool sharedMemory : {true, false}) {
        SCOPED_TRACE(sharedMemory ? "shared memory" : "plain requests");
        auto capture = makeX11ScreenCapture(sharedMemory);
        BgraImage image;
        EXPECT_TRUE(waitUntil([&] { return capture->capture(area, image) && matches(image); }));
    }

    // Past the screen's edge the picture is black; an empty area is refused.
    auto capture = makeX11ScreenCapture();
    BgraImage edge;
    ASSERT_TRUE(capture->capture(Rect{1270, 790, 1290, 810}, edge));
    ASSERT_EQ(edge.width, 20);
    ASSERT_EQ(edge.height, 20);
    EXPECT_TRUE(pixelIs(edge, 15, 5, wxColour(0, 0, 0)));
    EXPECT_TRUE(pixelIs(edge, 5, 15, wxColour(0, 0, 0)));
    BgraImage untouched;
    EXPECT_FALSE(capture->capture(Rect{10, 10, 10, 50}, untouched));
    EXPECT_TRUE(untouched.pixels.empty());

    for (auto* f : quarters) f->Destroy();
    x11test::settle();
}

}  // namespace

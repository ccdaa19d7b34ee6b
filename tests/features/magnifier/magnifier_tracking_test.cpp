// The magnifier's arithmetic: source choice, view rectangles (lens and full screen, monitor edges,
// factors, dpi), when the view moves, the full-screen input mapping and the zoom, size and
// pointer steps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "features/magnifier/MagnifierTracking.h"
#include "screen_printers.h"

using namespace magnifier;
using platform::Point;
using platform::Rect;

namespace {

// Checks the magnifier's decisions as plain calculations: points, rectangles and options go in,
// results are compared with literals, and no window or display is touched. Where many cases share
// one function, a table holds them and a loop makes one call per row, with SCOPED_TRACE putting
// the row's name into a failure message. The two monitors lie side by side, so the second,
// starting at x = 1280, brings out mistakes that an origin of 0 would hide. The tests share only
// these constants, so they can run in any order.
const Rect kScreen{0, 0, 1280, 800};
const Rect kSecondScreen{1280, 0, 2560, 800};
const Point kNone = kNoPoint;

// The mode is a set of bits: 1 follows the mouse, 2 the caret and 4 the focus, so 6 leaves out the
// mouse and 5 the caret. Sources are tried in that order, and the mouse counts only when the
// cursor differs from lastMouse. The mouse clears both caret and focus, the caret clears only the
// focus, and the focus clears nothing, even when an untracked caret is still set.
TEST(MagnifierSourceChoice, FirstMatchWinsAndClearsWhatItOvertakes) {
    struct Case {
        const char* what;
        Point cursor, lastMouse, caret, focus;
        int mode;
        int source;
        Point tracked;
        bool clearCaret, clearFocus, takeMouse;
    };
    // The focus is followed 15 pixels lower, so (400, 400) is tracked as (400, 415), while mouse
    // and caret points are taken unchanged.
    const Case cases[] = {
        {"moved mouse beats caret and focus", {10, 20}, {0, 0}, {300, 300}, {400, 400}, 7,
         kSourceMouse, {10, 20}, true, true, true},
        {"first step (no last mouse) follows the mouse", {10, 20}, kNone, kNone, kNone, 1,
         kSourceMouse, {10, 20}, true, true, true},
        {"still mouse: caret wins over focus", {10, 20}, {10, 20}, {300, 300}, {400, 400}, 7,
         kSourceCaret, {300, 300}, false, true, false},
        {"mouse not tracked: caret although the mouse moved", {10, 20}, {0, 0}, {300, 300}, kNone,
         6, kSourceCaret, {300, 300}, false, true, false},
        {"caret not tracked: focus, 15 below", {10, 20}, {10, 20}, {300, 300}, {400, 400}, 5,
         kSourceFocus, {400, 415}, false, false, false},
        {"caret with y = -1 counts as none", {10, 20}, {10, 20}, {300, -1}, {400, 400}, 7,
         kSourceFocus, {400, 415}, false, false, false},
        {"nothing to follow", {10, 20}, {10, 20}, kNone, kNone, 7, kSourceNone, {0, 0}, false,
         false, false},
        {"focus set but not tracked", {10, 20}, {10, 20}, kNone, {400, 400}, 3, kSourceNone,
         {0, 0}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SourceChoice r = chooseSource(c.cursor, c.lastMouse, c.caret, c.focus, c.mode);
        EXPECT_EQ(r.source, c.source);
        // Without a source the tracked point is not compared, so the {0, 0} in those rows is a
        // filler. The three flags are still checked.
        if (c.source != kSourceNone) {
            EXPECT_EQ(r.tracked, c.tracked);
        }
        EXPECT_EQ(r.clearCaret, c.clearCaret);
        EXPECT_EQ(r.clearFocus, c.clearFocus);
        EXPECT_EQ(r.takeMouse, c.takeMouse);
    }
}

// The two rectangles round differently. At factor 3 a lens 400 wide shows 133 pixels: sourceRect
// starts at 640 - 133 / 2 = 574, while lensSourceRect fits a half taken before rounding, 640 -
// 66.67 = 573.33, cut to 573. They can therefore be one pixel apart even at dpi scale 1, and one
// cannot stand in for the other.
TEST(MagnifierView, LensRectanglesAroundTheTrackedPoint) {
    struct Case {
        const char* what;
        ViewParams params;
        Rect monitor;
        Point p;
        int viewW, viewH;
        Rect source, lensSource;
    };
    ViewParams lens2;  // 400 x 225, factor 2, rounded
    ViewParams lens3 = lens2;
    lens3.zoom = 3.0f;
    ViewParams ellipse = lens2;
    ellipse.shape = kShapeEllipse;
    ViewParams dpi150 = lens2;
    // The dpi scale changes lensSourceRect alone: 200..400 divided by 1.5 becomes 133..266, and
    // 244..356 becomes 162..237, with fractions dropped.
    dpi150.dpiScale = 1.5f;
    ViewParams big = lens2;
    big.lensWidth = 1600;
    big.lensHeight = 900;
    big.zoom = 20.0f;
    // A lens source may leave the monitor: at (5, 5) it starts at 5 - 100 = -95 and 5 - 56 = -51.
    // Holding it inside would take the tracked point out of the lens's centre.
    const Case cases[] = {
        {"factor 2 in the middle", lens2, kScreen, {640, 400}, 400, 225, {540, 344, 740, 456},
         {540, 344, 740, 456}},
        {"factor 3 (odd halves)", lens3, kScreen, {640, 400}, 400, 225, {574, 363, 707, 438},
         {573, 362, 706, 437}},
        {"ellipse is square, lensHeight wide", ellipse, kScreen, {640, 400}, 225, 225,
         {584, 344, 696, 456}, {584, 344, 696, 456}},
        {"near the corner the lens is not held inside", lens2, kScreen, {5, 5}, 400, 225,
         {-95, -51, 105, 61}, {-95, -51, 105, 61}},
        {"second monitor", lens2, kSecondScreen, {1300, 10}, 400, 225, {1200, -46, 1400, 66},
         {1200, -46, 1400, 66}},
        {"150 % dpi shrinks the lens source", dpi150, kScreen, {300, 300}, 400, 225,
         {200, 244, 400, 356}, {133, 162, 266, 237}},
        {"largest lens at factor 20", big, kScreen, {640, 400}, 1600, 900, {600, 378, 680, 423},
         {600, 377, 680, 422}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ViewGeometry g = computeView(c.params, c.monitor, c.p);
        EXPECT_EQ(g.viewWidth, c.viewW);
        EXPECT_EQ(g.viewHeight, c.viewH);
        EXPECT_EQ(g.sourceRect, c.source);
        EXPECT_EQ(g.lensSourceRect, c.lensSource);
    }
}

// The shown area is the monitor's size divided by the factor, centred on the point and then held
// inside. At factor 2 it is 640 x 400, so on the first monitor its left edge runs from 0 to 640: x
// = 1270 asks for 950 and gets 640, while x = 960 reaches 640 unheld.
TEST(MagnifierView, FullScreenOffsetsStayOnTheMonitor) {
    ViewParams full;
    full.type = kTypeFullScreen;
    ViewParams full25 = full;
    full25.zoom = 2.5f;
    struct Case {
        const char* what;
        ViewParams params;
        Rect monitor;
        Point p;
        Rect source;
    };
    // On the second monitor at factor 2, x = 1920 shows 1600 onwards, giving the offset 1600 - 640
    // = 960. Near the left edge the shown area is held at 1280, giving 640, and near the right
    // edge at 1920, giving 1280.
    const Case cases[] = {
        {"centred", full, kScreen, {640, 400}, {320, 200, 960, 600}},
        {"top-left corner holds at 0", full, kScreen, {10, 10}, {0, 0, 640, 400}},
        {"bottom-right corner holds at the far edge", full, kScreen, {1270, 790},
         {640, 400, 1280, 800}},
        {"exactly on the far limit", full, kScreen, {960, 600}, {640, 400, 1280, 800}},
        {"factor 2.5", full25, kScreen, {640, 400}, {384, 240, 896, 560}},
        // The offsets place the whole desktop: screen pixel d shows offset + d / factor, so on a
        // monitor starting at 1280 the offset is the shown left edge minus 1280 / factor.
        {"second monitor, centred", full, kSecondScreen, {1920, 400}, {960, 200, 1600, 600}},
        {"second monitor, near its left edge", full, kSecondScreen, {1290, 400},
         {640, 200, 1280, 600}},
        {"second monitor, near its right edge", full, kSecondScreen, {2550, 400},
         {1280, 200, 1920, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ViewGeometry g = computeView(c.params, c.monitor, c.p);
        EXPECT_EQ(g.viewWidth, c.monitor.width());
        EXPECT_EQ(g.viewHeight, c.monitor.height());
        EXPECT_EQ(g.sourceRect, c.source);
    }
}

// Only follow option 1 can keep the view still, and mouse and caret each read their own option.
// The shrunk rectangle includes its left edge but not its right one: 550 stays, 730 moves. A
// switch from mouse to caret moves the view even when the point is well inside.
TEST(MagnifierView, WhenTheViewMoves) {
    const Rect prev{540, 344, 740, 456};  // shrunk by 10: 550..730 x 354..446
    struct Case {
        const char* what;
        int source;
        Point p;
        Rect previous;
        int lastSource, pointerFollow, caretFollow;
        bool moves;
    };
    const Case cases[] = {
        {"mouse, centre mode: always", kSourceMouse, {600, 400}, prev, kSourceMouse, 0, 0, true},
        {"mouse, edge mode, inside the margin: stays", kSourceMouse, {600, 400}, prev,
         kSourceMouse, 1, 0, false},
        {"mouse, edge mode, on the inner left edge: stays", kSourceMouse, {550, 400}, prev,
         kSourceMouse, 1, 0, false},
        {"mouse, edge mode, within 10 of the edge: moves", kSourceMouse, {545, 400}, prev,
         kSourceMouse, 1, 0, true},
        {"mouse, edge mode, on the inner right edge: moves", kSourceMouse, {730, 400}, prev,
         kSourceMouse, 1, 0, true},
        {"mouse, edge mode, empty previous: moves", kSourceMouse, {600, 400}, Rect{},
         kSourceMouse, 1, 0, true},
        {"caret, edge mode, caret before: stays", kSourceCaret, {600, 400}, prev, kSourceCaret, 0,
         1, false},
        {"caret, edge mode, mouse before: moves", kSourceCaret, {600, 400}, prev, kSourceMouse, 0,
         1, true},
        {"caret, centre mode: moves", kSourceCaret, {600, 400}, prev, kSourceCaret, 1, 0, true},
        {"focus: always", kSourceFocus, {600, 400}, prev, kSourceFocus, 1, 1, true},
        {"no source: never", kSourceNone, {600, 400}, Rect{}, kSourceMouse, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(viewMoves(c.source, c.p, c.previous, c.lastSource, c.pointerFollow, c.caretFollow),
                  c.moves);
    }
}

// The frame starts at the source's centre minus half the lens and the ring: 640 - 200 - 3 = 437
// and 400 - 112 - 3 = 285, where 225 / 2 drops its half.
TEST(MagnifierView, LensFrameIsCentredOnTheSource) {
    EXPECT_EQ(lensFramePosition({540, 344, 740, 456}, 400, 225, 3), (Point{437, 285}));
    EXPECT_EQ(lensFramePosition({540, 344, 740, 456}, 400, 225, 0), (Point{440, 288}));
    EXPECT_EQ(lensFramePosition({-95, -51, 105, 61}, 400, 225, 20), (Point{-215, -127}));

    // The lens scale is zoom times dpi scale divided by the axis scale: 2.5 x 1.5 / 1.25 = 3
    // across, and 3.75 down, where scaleY keeps its default.
    ViewParams p;
    p.zoom = 2.5f;
    p.dpiScale = 1.5f;
    p.scaleX = 1.25f;
    EXPECT_FLOAT_EQ(lensScaleX(p), 3.0f);
    EXPECT_FLOAT_EQ(lensScaleY(p), 3.75f);
}

// Unlike the view's offsets, the input source is in real desktop coordinates: on the second
// monitor it starts at 1920 - 320 = 1600, not 960. The destination is the whole monitor.
TEST(MagnifierView, FullScreenInputTransform) {
    struct Case {
        const char* what;
        Point cursor;
        Rect monitor;
        float zoom;
        Rect source, destination;
    };
    // At factor 3 the size 1280 / 3 is cut to 426, and the left edge 640 - 213.33 = 426.67 is cut
    // to 426 as well. Halving the cut size first would give 427.
    const Case cases[] = {
        {"centred", {640, 400}, kScreen, 2.0f, {320, 200, 960, 600}, kScreen},
        {"held at the top-left", {5, 5}, kScreen, 2.0f, {0, 0, 640, 400}, kScreen},
        {"held at the bottom-right", {1279, 799}, kScreen, 2.0f, {640, 400, 1280, 800}, kScreen},
        {"factor 3 truncates the size", {640, 400}, kScreen, 3.0f, {426, 266, 852, 532}, kScreen},
        {"second monitor", {1920, 400}, kSecondScreen, 2.0f, {1600, 200, 2240, 600},
         kSecondScreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const InputTransform t = computeInputTransform(c.cursor, c.monitor, 1.0f, 1.0f, c.zoom);
        EXPECT_EQ(t.source, c.source);
        EXPECT_EQ(t.destination, c.destination);
    }
}

// Zoom moves by 0.5 within 2 to 20, and the lens by 40 x 25 within 400 x 225 to 1600 x 900. A step
// past a limit lands on it: 19.8 + 0.5 gives 20, and 420 - 40 gives 400.
TEST(MagnifierSteps, ZoomAndLensSizeKeepTheirLimits) {
    EXPECT_FLOAT_EQ(zoomIn(2.0f), 2.5f);
    EXPECT_FLOAT_EQ(zoomIn(19.8f), 20.0f);
    EXPECT_FLOAT_EQ(zoomIn(20.0f), 20.0f);
    EXPECT_FLOAT_EQ(zoomOut(20.0f), 19.5f);
    EXPECT_FLOAT_EQ(zoomOut(2.3f), 2.0f);
    EXPECT_FLOAT_EQ(zoomOut(2.0f), 2.0f);

    struct Size {
        std::uint32_t w, h;
    };
    // growLens and shrinkLens change their arguments in place, so these helpers work on a copy and
    // return it, which lets a literal size be passed.
    auto grown = [](Size s) { growLens(s.w, s.h); return s; };
    auto shrunk = [](Size s) { shrinkLens(s.w, s.h); return s; };
    Size s = grown({400, 225});
    EXPECT_EQ(s.w, 440u);
    EXPECT_EQ(s.h, 250u);
    s = grown({1580, 890});
    EXPECT_EQ(s.w, 1600u);
    EXPECT_EQ(s.h, 900u);
    s = grown({1600, 900});
    EXPECT_EQ(s.w, 1600u);
    EXPECT_EQ(s.h, 900u);
    s = shrunk({1600, 900});
    EXPECT_EQ(s.w, 1560u);
    EXPECT_EQ(s.h, 875u);
    s = shrunk({420, 240});
    EXPECT_EQ(s.w, 400u);
    EXPECT_EQ(s.h, 225u);
    s = shrunk({400, 225});
    EXPECT_EQ(s.w, 400u);
    EXPECT_EQ(s.h, 225u);
}

TEST(MagnifierSteps, StoredValuesAreClamped) {
    EXPECT_FLOAT_EQ(clampZoom(1.5f), 2.0f);
    EXPECT_FLOAT_EQ(clampZoom(7.5f), 7.5f);
    EXPECT_FLOAT_EQ(clampZoom(25.0f), 20.0f);
    // NaN compares false with both limits, so an ordinary clamp would let it through; it has to
    // end at the lower limit.
    EXPECT_FLOAT_EQ(clampZoom(std::numeric_limits<float>::quiet_NaN()), 2.0f);
    EXPECT_FLOAT_EQ(clampZoom(std::numeric_limits<float>::infinity()), 20.0f);
    EXPECT_EQ(clampLensWidth(5000), 1600u);
    // A negative width must be clamped while still signed. Converted to unsigned first, -5 would
    // be huge and end at 1600.
    EXPECT_EQ(clampLensWidth(-5), 400u);
    EXPECT_EQ(clampLensWidth(640), 640u);
    EXPECT_EQ(clampLensHeight(10), 225u);
    EXPECT_EQ(clampLensHeight(901), 900u);
}

TEST(MagnifierSteps, PointerOptionCycle) {
    // Lens: 0, 1, 2, 0. Full screen: 0 counts as 1, so 0 or 1 go to 2, and 2 to 0.
    EXPECT_EQ(nextPointerOption(0, kTypeLens), 1);
    EXPECT_EQ(nextPointerOption(1, kTypeLens), 2);
    EXPECT_EQ(nextPointerOption(2, kTypeLens), 0);
    EXPECT_EQ(nextPointerOption(0, kTypeFullScreen), 2);
    EXPECT_EQ(nextPointerOption(1, kTypeFullScreen), 2);
    EXPECT_EQ(nextPointerOption(2, kTypeFullScreen), 0);
    // An option outside the cycle restarts at 0; a plain (7 + 1) % 3 would give 2.
    EXPECT_EQ(nextPointerOption(7, kTypeLens), 0);
}

}  // namespace

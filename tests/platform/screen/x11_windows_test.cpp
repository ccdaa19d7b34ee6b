// Windows over X11 under Xvfb: our own overlays (click-through, stacking), and other windows
// moved, sized, maximised and closed directly and through a window manager.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/real/x11/x11_services.h"
#include "test_support.h"
#include "x11_test_support.h"

using namespace platform;
using x11test::ColourFrame;
using x11test::waitUntil;
using x11test::xdotool;

namespace {

Rect rectOf(WindowHandle w) {
    Rect r;
    windows()->windowRect(w, r);
    return r;
}

WindowState stateOf(WindowHandle w) {
    WindowState s = WindowState::Normal;
    windows()->windowState(w, s);
    return s;
}

// A frame shown as an overlay, on top of everything shown before it.
ColourFrame* showOverlay(const Rect& rect, const wxColour& colour, bool clickThrough) {
    auto* frame = new ColourFrame(rect, colour);
    WindowHandle h = frame->handle();
    EXPECT_NE(h, 0u);
    EXPECT_TRUE(windows()->makeOverlay(h));
    EXPECT_TRUE(windows()->setClickThrough(h, clickThrough));
    frame->ShowWithoutActivating();
    EXPECT_TRUE(waitUntil([&] { return windows()->isTopOfStack(h); }));
    return frame;
}

TEST(X11Windows, ClickThroughOverlayLetsClicksReachTheWindowBelow) {
    const Rect area = Rect::fromSize(600, 300, 200, 150);
    auto* below = showOverlay(area, *wxBLUE, false);
    auto* above = showOverlay(area, *wxRED, true);
    const WindowHandle belowHandle = below->handle(), aboveHandle = above->handle();

    ASSERT_EQ(xdotool({"mousemove", "700", "375", "click", "1"}), 0);
    ASSERT_TRUE(waitUntil([&] { return below->clicks() == 1; }));
    EXPECT_EQ(above->clicks(), 0);
    EXPECT_EQ(windows()->windowFromPoint({700, 375}), belowHandle);

    // The same window without click-through takes the click itself: it really covers the other.
    ASSERT_TRUE(windows()->setClickThrough(aboveHandle, false));
    ASSERT_EQ(xdotool({"click", "1"}), 0);
    ASSERT_TRUE(waitUntil([&] { return above->clicks() == 1; }));
    EXPECT_EQ(below->clicks(), 1);
    EXPECT_EQ(windows()->windowFromPoint({700, 375}), aboveHandle);

    // Stacking: raising the lower one puts it on top.
    EXPECT_TRUE(windows()->isTopOfStack(aboveHandle));
    windows()->raise(belowHandle);
    EXPECT_TRUE(waitUntil([&] { return windows()->isTopOfStack(belowHandle); }));
    EXPECT_FALSE(windows()->isTopOfStack(aboveHandle));

    above->Destroy();
    below->Destroy();
    x11test::settle();
}

TEST(X11Windows, WithoutWindowManagerMovesAndResizesApplyDirectly) {
    auto* frame = new ColourFrame(Rect::fromSize(100, 100, 300, 200), *wxGREEN, wxString::FromUTF8("Ondix 확대 ✓"));
    frame->Show();
    const WindowHandle w = frame->handle();
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(waitUntil([&] { return rectOf(w) == Rect::fromSize(100, 100, 300, 200); })) << rectOf(w).left;
    EXPECT_EQ(windows()->windowTitle(w), L"Ondix 확대 ✓");
    EXPECT_EQ(windows()->windowFromPoint({150, 150}), w);
    EXPECT_EQ(stateOf(w), WindowState::Normal);

    windows()->setPosition(w, {300, 250});
    EXPECT_TRUE(waitUntil([&] { return rectOf(w) == Rect::fromSize(300, 250, 300, 200); }));
    windows()->setBounds(w, Rect{50, 60, 250, 210});
    EXPECT_TRUE(waitUntil([&] { return rectOf(w) == (Rect{50, 60, 250, 210}); }));
    EXPECT_TRUE(waitUntil([&] { return frame->GetSize() == wxSize(200, 150); })) << "the toolkit sees the new size";

    frame->Raise();
    EXPECT_TRUE(waitUntil([&] { return windows()->foregroundWindow() == w; }));

    // Close asks the program (the toolkit turns it into a close request it may refuse).
    windows()->close(w);
    EXPECT_TRUE(waitUntil([&] { return frame->closeRequests() == 1; }));

    frame->Destroy();
    x11test::settle();
    // A handle whose window has gone: reads fail, requests do nothing, and nothing ends the process.
    Rect r;
    WindowState s;
    EXPECT_FALSE(windows()->windowRect(w, r));
    EXPECT_FALSE(windows()->windowState(w, s));
    EXPECT_TRUE(windows()->windowTitle(w).empty());
    EXPECT_FALSE(windows()->isTopOfStack(w));
    windows()->maximize(w);
    windows()->setBounds(w, Rect{0, 0, 10, 10});
    windows()->setPosition(w, {1, 1});
    windows()->close(w);
    EXPECT_FALSE(windows()->makeOverlay(w));
    EXPECT_FALSE(windows()->setClickThrough(w, true));
    x11test::settle();
}

// Two windows, the second over the first: activating the one behind brings it to the front with
// the keyboard focus, directly (no window manager) or through a window manager.
void ExpectActivateBringsTheWindowBehindForward(long style) {
    auto* behind = new ColourFrame(Rect::fromSize(100, 100, 300, 200), *wxGREEN, "behind", style);
    behind->Show();
    ASSERT_TRUE(waitUntil([&] { return behind->IsShownOnScreen(); }));
    auto* front = new ColourFrame(Rect::fromSize(150, 150, 300, 200), *wxBLUE, "front", style);
    front->Show();
    const WindowHandle behindHandle = behind->handle(), frontHandle = front->handle();
    ASSERT_TRUE(waitUntil([&] { return windows()->isTopOfStack(frontHandle); }));
    windows()->activate(frontHandle);
    ASSERT_TRUE(waitUntil([&] { return windows()->foregroundWindow() == frontHandle; }));

    windows()->activate(behindHandle);
    EXPECT_TRUE(waitUntil([&] { return windows()->foregroundWindow() == behindHandle; }));
    EXPECT_TRUE(waitUntil([&] { return windows()->isTopOfStack(behindHandle); }));
    EXPECT_TRUE(waitUntil([&] { return behind->IsActive(); })) << "the toolkit sees the keyboard focus";
    // Where the two overlap as they stand: a window manager may place a window anew (under the
    // pointer, where the toolkit's own position came late) and the toolkit move it back later.
    const auto overlap = [&] {
        const Rect b = rectOf(behindHandle), f = rectOf(frontHandle);
        const Rect both{std::max(b.left, f.left), std::max(b.top, f.top), std::min(b.right, f.right),
                        std::min(b.bottom, f.bottom)};
        const Rect& at = both.width() > 0 && both.height() > 0 ? both : b;
        return Point{at.left + at.width() / 2, at.top + at.height() / 2};
    };
    EXPECT_TRUE(waitUntil([&] { return windows()->windowFromPoint(overlap()) == behindHandle; }))
        << "where the two overlap: " << windows()->windowFromPoint(overlap());

    front->Destroy();
    behind->Destroy();
    x11test::settle();
    windows()->activate(behindHandle);  // gone: nothing happens
    x11test::settle();
}

TEST(X11Windows, ActivateWithoutWindowManager) { ExpectActivateBringsTheWindowBehindForward(wxBORDER_NONE); }

TEST(X11Windows, ActivateThroughAWindowManager) {
    x11test::WindowManager wm;
    if (!wm.running()) GTEST_SKIP() << "evilwm is not installed (scripts/install-deps.sh installs it)";
    ExpectActivateBringsTheWindowBehindForward(wxDEFAULT_FRAME_STYLE);
}

TEST(X11Windows, ThroughAWindowManager) {
    x11test::WindowManager wm;
    if (!wm.running()) GTEST_SKIP() << "evilwm is not installed (scripts/install-deps.sh installs it)";
    // Resizable: a window manager does not maximise a window of fixed size.
    auto* frame = new ColourFrame(Rect::fromSize(100, 100, 300, 200), *wxGREEN, "managed", wxDEFAULT_FRAME_STYLE);
    frame->Show();
    const WindowHandle w = frame->handle();
    ASSERT_NE(w, 0u);
    // Managed: the window manager has put its mark on the window.
    char id[32];
    snprintf(id, sizeof id, "%#lx", static_cast<unsigned long>(w));
    ASSERT_TRUE(waitUntil([&] {
        return testsupport::runProcess({"xprop", "-id", id, "WM_STATE"}).output.find("Normal") != std::string::npos;
    }));
    frame->Raise();
    ASSERT_TRUE(waitUntil([&] { return windows()->foregroundWindow() == w; }));

    // The outer rectangle holds the border the window manager drew around the window.
    Rect outer = rectOf(w);
    EXPECT_GT(outer.width(), 0);
    const Point inside{outer.left + outer.width() / 2, outer.top + outer.height() / 2};
    EXPECT_EQ(windows()->windowFromPoint(inside), w);

    windows()->setPosition(w, {200, 150});
    EXPECT_TRUE(waitUntil([&] { return rectOf(w).left == 200 && rectOf(w).top == 150; }))
        << rectOf(w).left << "," << rectOf(w).top;
    EXPECT_EQ(rectOf(w).width(), outer.width());

    windows()->setBounds(w, Rect{120, 130, 520, 430});
    EXPECT_TRUE(waitUntil([&] { return rectOf(w) == (Rect{120, 130, 520, 430}); }))
        << rectOf(w).left << "," << rectOf(w).top << " " << rectOf(w).width() << "x" << rectOf(w).height();

    windows()->maximize(w);
    EXPECT_TRUE(waitUntil([&] { return stateOf(w) == WindowState::Maximized; }));
    EXPECT_TRUE(waitUntil([&] { return frame->IsMaximized(); }));
    windows()->restore(w);
    EXPECT_TRUE(waitUntil([&] { return stateOf(w) == WindowState::Normal; }));
    EXPECT_TRUE(waitUntil([&] { return rectOf(w) == (Rect{120, 130, 520, 430}); }));

    windows()->close(w);
    EXPECT_TRUE(waitUntil([&] { return frame->closeRequests() == 1; }));

    frame->Destroy();
    x11test::settle();
}

}  // namespace

namespace {

// Whether the screen shows a window over a rectangle, told from the stacking order: a window over a
// part of the rectangle hides it there, one of our click-through overlays does not.
TEST(X11Windows, ShowsAWindowOverARectangleOnlyWhereNothingLiesOverIt) {
    const Rect area = Rect::fromSize(100, 100, 400, 300);
    const Rect control = Rect::fromSize(150, 150, 60, 30);
    auto* below = showOverlay(area, *wxBLUE, false);
    auto* above = showOverlay(Rect::fromSize(700, 500, 100, 100), *wxRED, false);
    const WindowHandle belowHandle = below->handle(), aboveHandle = above->handle();
    struct Row {
        const char* name;
        Rect above;
        bool clickThrough;
        Rect asked;
        bool shows;
    };
    const Row rows[] = {
        {"nothing over it", Rect::fromSize(700, 500, 100, 100), false, control, true},
        {"a window over all of it", Rect::fromSize(120, 120, 200, 100), false, control, false},
        {"a window over a corner of it", Rect::fromSize(200, 170, 100, 100), false, control, false},
        {"a click-through window over it", Rect::fromSize(120, 120, 200, 100), true, control, true},
        {"a window beside it", Rect::fromSize(211, 150, 100, 100), false, control, true},
        {"a rectangle its window does not hold", Rect::fromSize(700, 500, 100, 100), false,
         Rect::fromSize(450, 150, 100, 30), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        windows()->setBounds(aboveHandle, row.above);
        ASSERT_TRUE(windows()->setClickThrough(aboveHandle, row.clickThrough));
        EXPECT_TRUE(waitUntil([&] { return rectOf(aboveHandle) == row.above; }));
        EXPECT_EQ(windows()->showsWindowOver(belowHandle, row.asked), row.shows);
    }
    // Raised over the other, the window shows again.
    windows()->setBounds(aboveHandle, Rect::fromSize(120, 120, 200, 100));
    ASSERT_TRUE(windows()->setClickThrough(aboveHandle, false));
    EXPECT_TRUE(waitUntil([&] { return !windows()->showsWindowOver(belowHandle, control); }));
    windows()->raise(belowHandle);
    EXPECT_TRUE(waitUntil([&] { return windows()->showsWindowOver(belowHandle, control); }));
    EXPECT_FALSE(windows()->showsWindowOver(aboveHandle, Rect::fromSize(150, 150, 100, 30)));

    above->Destroy();
    below->Destroy();
    x11test::settle();
}

}  // namespace

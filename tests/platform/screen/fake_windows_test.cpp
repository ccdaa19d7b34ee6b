// The fake windows act as a window manager would, so that tests of the window gestures can check
// where windows end up.
#include <gtest/gtest.h>

#include "platform/fake/fake_windows.h"

using namespace platform;

namespace {

// The fields not set here keep their defaults, and the tests below depend on those making the
// window count as shown: it has to be found by point and be able to top the stack.
FakeWindows::Window windowAt(const Rect& rect, const std::wstring& title = {}) {
    FakeWindows::Window w;
    w.rect = rect;
    w.title = title;
    return w;
}

TEST(FakeWindows, MaximiseMinimiseAndRestoreKeepTheNormalRectangle) {
    FakeWindows windows;
    // Differs from the window's own rectangle, so the check after maximize() can tell which of the
    // two is reported.
    windows.setMaximizedRect(Rect{0, 0, 1280, 770});
    WindowHandle w = windows.addWindow(windowAt(Rect{100, 100, 400, 300}, L"Editor"));
    windows.maximize(w);
    WindowState state;
    Rect rect;
    ASSERT_TRUE(windows.windowState(w, state));
    EXPECT_EQ(state, WindowState::Maximized);
    ASSERT_TRUE(windows.windowRect(w, rect));
    EXPECT_EQ(rect, (Rect{0, 0, 1280, 770}));
    windows.minimize(w);
    // A single restore() is expected to lead straight to Normal, not back to Maximized, with the
    // rectangle from before both changes.
    windows.restore(w);
    ASSERT_TRUE(windows.windowState(w, state));
    EXPECT_EQ(state, WindowState::Normal);
    ASSERT_TRUE(windows.windowRect(w, rect));
    EXPECT_EQ(rect, (Rect{100, 100, 400, 300}));

    // Only the corner moves; the size of 300 x 200 is kept, so right becomes 10 + 300 = 310 and
    // bottom 20 + 200 = 220.
    windows.setPosition(w, Point{10, 20});
    ASSERT_TRUE(windows.windowRect(w, rect));
    EXPECT_EQ(rect, (Rect{10, 20, 310, 220}));

    auto calls = windows.calls();
    // The four are maximize, minimize, restore and setPosition; adding the window and the queries
    // leave no record.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].op, "maximize");
    EXPECT_EQ(calls[3].op, "setPosition");
    EXPECT_EQ(calls[3].rect.left, 10);
    EXPECT_EQ(calls[3].rect.top, 20);
}

TEST(FakeWindows, PointAndStackingFollowRaiseShowAndClickThrough) {
    FakeWindows windows;
    WindowHandle below = windows.addWindow(windowAt(Rect{0, 0, 500, 500}));
    WindowHandle above = windows.addWindow(windowAt(Rect{100, 100, 200, 200}));
    // Both windows contain this point, and the one added later lies on top.
    EXPECT_EQ(windows.windowFromPoint({150, 150}), above);
    EXPECT_EQ(windows.windowFromPoint({50, 50}), below);
    // x = 600 is right of both windows, and handle 0 stands for no window.
    EXPECT_EQ(windows.windowFromPoint({600, 50}), 0u);
    EXPECT_TRUE(windows.isTopOfStack(above));

    windows.setClickThrough(above, true);
    EXPECT_EQ(windows.windowFromPoint({150, 150}), below);

    windows.raise(below);
    EXPECT_TRUE(windows.isTopOfStack(below));
    EXPECT_FALSE(windows.isTopOfStack(above));

    // A hidden window on top does not count.
    int toolkitWindow = 0;
    // The address alone identifies the toolkit window, so a plain int will do; asking again with
    // the same address has to give the same handle.
    WindowHandle own = windows.handleOfToolkitWindow(&toolkitWindow);
    EXPECT_EQ(windows.handleOfToolkitWindow(&toolkitWindow), own);
    EXPECT_TRUE(windows.isTopOfStack(below));
    FakeWindows::Window state;
    // Reads the whole record, changes one field and writes it back, so the other fields stay as
    // they were.
    ASSERT_TRUE(windows.window(own, state));
    state.shown = true;
    windows.setWindow(own, state);
    EXPECT_TRUE(windows.isTopOfStack(own));
}

TEST(FakeWindows, ActivateRaisesAndGivesTheForegroundToAKnownWindowOnly) {
    FakeWindows windows;
    WindowHandle behind = windows.addWindow(windowAt(Rect{0, 0, 500, 500}));
    WindowHandle front = windows.addWindow(windowAt(Rect{0, 0, 500, 500}));
    windows.setForeground(front);

    windows.activate(behind);
    EXPECT_EQ(windows.foregroundWindow(), behind);
    EXPECT_TRUE(windows.isTopOfStack(behind));

    // A window that has gone: the request is recorded and the foreground stays.
    windows.removeWindow(front);
    windows.activate(front);
    EXPECT_EQ(windows.foregroundWindow(), behind);
    const auto calls = windows.calls();
    // Both activate() calls count, the one on the removed window included; setForeground() and
    // removeWindow() are not recorded.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].op, "activate");
    EXPECT_EQ(calls[1].window, front);
}

TEST(FakeWindows, GoneAndUnreadableWindows) {
    FakeWindows windows;
    WindowHandle w = windows.addWindow(windowAt(Rect{0, 0, 10, 10}));
    windows.setForeground(w);
    EXPECT_EQ(windows.foregroundWindow(), w);
    Rect rect;
    // The window still exists here; only reading its rectangle fails, unlike after removeWindow().
    windows.setRectUnreadable(w, true);
    EXPECT_FALSE(windows.windowRect(w, rect));
    windows.removeWindow(w);
    EXPECT_EQ(windows.foregroundWindow(), 0u);
    WindowState state;
    EXPECT_FALSE(windows.windowState(w, state));
    windows.maximize(w);  // recorded, changes nothing
    EXPECT_EQ(windows.calls().size(), 1u);
    EXPECT_FALSE(windows.makeOverlay(w));
}

}  // namespace

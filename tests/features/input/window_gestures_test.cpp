// The window gestures: with the program key and Ctrl held (typed through the keyboard hook), mouse
// events fed through the (fake) mouse hook act on the foreground window of the fake window set;
// and the mouse hook's requests to read under the pointer and to drag. Each test runs in a process
// of its own.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "features/input/MouseHook.h"
#include "features/largertext/OndixLargerText.h"
#include "hooks_fixture.h"

using featurestest::PumpUntil;
using hookstest::HooksTest;
using platform::FakeWindows;
using platform::Point;
using platform::Rect;
using platform::WindowHandle;
using platform::WindowState;

namespace {

const Rect kFirst{0, 0, 1280, 800};
const Rect kSecond{1280, 0, 2560, 800};

class GesturesTest : public HooksTest {
protected:
    void SetUp() override {
        env.screen->setMonitors({{kFirst, kFirst, true, "first"}, {kSecond, kSecond, false, "second"}});
        env.screen->setCursor(pointer);
        Start();
    }
    WindowHandle AddForeground(const Rect& rect, WindowState state = WindowState::Normal) {
        FakeWindows::Window w;
        w.rect = rect;
        w.state = state;
        WindowHandle handle = env.windows->addWindow(w);
        env.windows->setForeground(handle);
        return handle;
    }
    FakeWindows::Window Get(WindowHandle handle) {
        FakeWindows::Window w;
        EXPECT_TRUE(env.windows->window(handle, w));
        return w;
    }
    // The operations asked for on one window, by name.
    std::vector<std::string> Ops(WindowHandle handle) {
        std::vector<std::string> ops;
        for (const auto& call : env.windows->calls())
            if (call.window == handle) ops.push_back(call.op);
        return ops;
    }
    bool Wheel(int delta) { return Mouse(platform::WM_MOUSEWHEEL, pointer, delta); }

    Point pointer{200, 200};
};

std::string Text(const Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

TEST_F(GesturesTest, ClicksMaximiseRestoreMinimiseAndClose) {
    // The window lies on the second monitor, the pointer on the first: the first one gets it.
    env.windows->setMaximizedRect(kFirst);
    const WindowHandle w = AddForeground(Rect::fromSize(1400, 100, 400, 300));
    Type("Caps+ Ctrl+");

    EXPECT_TRUE(Mouse(platform::WM_LBUTTONDOWN, pointer));
    EXPECT_FALSE(Mouse(platform::WM_LBUTTONUP, pointer));  // the release reaches the window
    EXPECT_EQ(Ops(w), (std::vector<std::string>{"restore", "setPosition", "maximize"}));
    EXPECT_EQ(Get(w).state, WindowState::Maximized);
    EXPECT_EQ(Get(w).rect, kFirst);

    // A maximised window is restored and centred on the pointer.
    env.windows->clearCalls();
    pointer = {600, 500};
    env.screen->setCursor(pointer);
    EXPECT_TRUE(Mouse(platform::WM_LBUTTONDOWN, pointer));
    EXPECT_EQ(Get(w).state, WindowState::Normal);
    EXPECT_EQ(Text(Get(w).rect), Text(Rect::fromSize(400, 350, 400, 300)));

    // Without a pointer position the click is kept back and nothing changes.
    env.windows->clearCalls();
    env.screen->setCursorUnreadable(true);
    EXPECT_TRUE(Mouse(platform::WM_LBUTTONDOWN, pointer));
    EXPECT_TRUE(Ops(w).empty());
    env.screen->setCursorUnreadable(false);

    EXPECT_TRUE(Mouse(platform::WM_RBUTTONDOWN, pointer));
    EXPECT_FALSE(Mouse(platform::WM_RBUTTONUP, pointer));
    EXPECT_EQ(Get(w).state, WindowState::Minimized);
    env.windows->clearCalls();
    EXPECT_TRUE(Mouse(platform::WM_RBUTTONDOWN, pointer));  // minimised already: kept back, nothing more
    EXPECT_TRUE(Mouse(platform::WM_MBUTTONDOWN, pointer));
    EXPECT_TRUE(Ops(w).empty());

    FakeWindows::Window shown = Get(w);
    shown.state = WindowState::Normal;
    env.windows->setWindow(w, shown);
    EXPECT_TRUE(Mouse(platform::WM_MBUTTONDOWN, pointer));
    EXPECT_TRUE(Get(w).closed);
    // Its release is kept too (a middle release pastes in many programs); the next one passes.
    EXPECT_TRUE(Mouse(platform::WM_MBUTTONUP, pointer));
    EXPECT_FALSE(Mouse(platform::WM_MBUTTONUP, pointer));

    // Without the program key, or without Ctrl, a click is an ordinary click.
    env.windows->clearCalls();
    Type("Ctrl-");
    EXPECT_FALSE(Mouse(platform::WM_LBUTTONDOWN, pointer));
    Type("Caps- Ctrl+");
    EXPECT_FALSE(Mouse(platform::WM_LBUTTONDOWN, pointer));
    EXPECT_FALSE(Mouse(platform::WM_RBUTTONDOWN, pointer));
    EXPECT_TRUE(Ops(w).empty());

    // Without a foreground window every event goes on.
    Type("Caps+");
    env.windows->setForeground(0);
    EXPECT_FALSE(Mouse(platform::WM_LBUTTONDOWN, pointer));
    EXPECT_FALSE(Wheel(120));
}

// The wheel makes the window a tenth larger or smaller and centres it on the pointer; the
// direction alone counts, so fine-grained wheels and fast spins work too.
TEST_F(GesturesTest, WheelResizesAroundThePointer) {
    Type("Caps+ Ctrl+");
    pointer = {500, 350};
    env.screen->setCursor(pointer);
    struct Case {
        const char* what;
        Rect rect;
        int delta;
        Rect expected;
    };
    const Rect r = Rect::fromSize(300, 200, 400, 300);
    const Case cases[] = {
        {"one notch up", r, 120, Rect::fromSize(280, 185, 440, 330)},
        {"a fine wheel's part of a notch up", r, 30, Rect::fromSize(280, 185, 440, 330)},
        {"a fast spin up", r, 360, Rect::fromSize(280, 185, 440, 330)},
        {"one notch down", r, -120, Rect::fromSize(320, 215, 360, 270)},
        {"a part of a notch down", r, -15, Rect::fromSize(320, 215, 360, 270)},
        {"touching the monitor's edge: no growth, but centred", Rect::fromSize(0, 0, 400, 300), 120,
         Rect::fromSize(300, 200, 400, 300)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const WindowHandle w = AddForeground(test.rect);
        EXPECT_TRUE(Wheel(test.delta));
        EXPECT_EQ(Text(Get(w).rect), Text(test.expected));
        env.windows->removeWindow(w);
    }

    // A maximised window gets nothing and the wheel goes on; an unreadable one is kept back.
    const WindowHandle maximised = AddForeground(r, WindowState::Maximized);
    EXPECT_FALSE(Wheel(120));
    EXPECT_TRUE(Ops(maximised).empty());
    const WindowHandle unreadable = AddForeground(r);
    env.windows->setRectUnreadable(unreadable, true);
    EXPECT_TRUE(Wheel(120));
    EXPECT_TRUE(Ops(unreadable).empty());

    // Without a pointer position the window is resized in place.
    env.screen->setCursorUnreadable(true);
    const WindowHandle w = AddForeground(r);
    EXPECT_TRUE(Wheel(-120));
    EXPECT_EQ(Text(Get(w).rect), Text(Rect::fromSize(320, 215, 360, 270)));
}

TEST_F(GesturesTest, WheelWithoutControlScrollsTheLargerText) {
    ScreenFeatureController& c = *controller;
    AddForeground(Rect::fromSize(300, 200, 400, 300));
    Type("Caps+");
    EXPECT_FALSE(Wheel(120));  // larger text off: the wheel reaches the window under the pointer

    Type("Caps- ~400 Caps+ T+ T-");
    OndixLargerText* text = c.largerText;
    ASSERT_TRUE(c.largerTextOn);
    text->HideWindow();  // as its auto-hide does
    ASSERT_FALSE(text->pinned);
    EXPECT_TRUE(Wheel(-30));
    EXPECT_TRUE(text->IsWindowShown());
    EXPECT_TRUE(text->pinned);
    Type("Caps-");
    EXPECT_FALSE(Wheel(120));  // without the program key
}

TEST_F(GesturesTest, MovesAskForDragAndReading) {
    ScreenFeatureController& c = *controller;
    ASSERT_TRUE(PumpUntil([&] { return c.ReaderTimersExist(); }));
    const WindowHandle w = AddForeground(Rect::fromSize(300, 200, 400, 300));
    auto clearRequests = [&] {
        platform::CriticalSectionLock pointerGuard(c.pointerLock);
        platform::CriticalSectionLock dragGuard(c.dragLock);
        c.pointerMoved = false;
        c.dragRequested = false;
    };

    // Program key and Ctrl: a drag request, which the next follow step carries out once.
    Type("Caps+ Ctrl+");
    EXPECT_FALSE(Mouse(platform::WM_MOUSEMOVE, pointer));
    EXPECT_TRUE(c.dragRequested);
    OnWindowFollowTimer();
    EXPECT_FALSE(c.dragRequested);
    EXPECT_EQ(Text(Get(w).rect), Text(Rect::fromSize(0, 50, 400, 300)));
    env.windows->clearCalls();
    OnWindowFollowTimer();
    EXPECT_TRUE(Ops(w).empty());

    // Ctrl alone, or the program key alone, asks for no drag.
    Type("Caps-");
    Mouse(platform::WM_MOUSEMOVE, pointer);
    EXPECT_FALSE(c.dragRequested);
    Type("Ctrl- Caps+");
    Mouse(platform::WM_MOUSEMOVE, pointer);
    EXPECT_FALSE(c.dragRequested);
    Type("Caps-");

    // Reading under the pointer: only while a feature that reads there is on.
    EXPECT_FALSE(c.pointerMoved);
    c.largerTextOn = true;
    c.LargerTextOn(false, false);
    clearRequests();
    OndixLargerText* text = c.largerText;
    text->readingMode = 4;  // the keyboard focus only
    Mouse(platform::WM_MOUSEMOVE, pointer);
    EXPECT_FALSE(c.pointerMoved);
    text->readingMode = 1;  // under the pointer
    Mouse(platform::WM_MOUSEMOVE, pointer);
    EXPECT_TRUE(c.pointerMoved);
}

}  // namespace

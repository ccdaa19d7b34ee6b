// The larger-text window under Xvfb, owned by the controller on fake platform services: shown,
// placed and hidden by its 16 ms follow timer (a fake timer the test moves), its layout, restyling,
// scrolling, auto-hide and the start and stop from several threads. Each test runs in a process of
// its own (tests/features/controller/test_main.cpp). Screenshots land in <build>/largertext-screens.
#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/statbmp.h>

#include "features/largertext/LargerTextLayout.h"
#include "features/largertext/LargerTextView.h"
#include "features/largertext/OndixLargerText.h"
#include "features/controller/ScreenFeatureController.h"
#include "features_test_env.h"
#include "largertext_test_support.h"
#include "platform/real/x11/x11_services.h"
#include "test_support.h"
#include "shell/config/ConfigStore.h"
#include "shell/app/ThreadEvents.h"

using featurestest::FeaturesTestEnv;
using featurestest::Pump;
using featurestest::PumpUntil;

namespace {

class LargerTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.screen->setCursor({400, 300});
        // The window shows what these tests give it: the screen reader reads nothing into it.
        env.Store("/Text/readingMode", 0);
    }
    void TearDown() override {
        if (controller) controller->Close();
        Pump();
    }
    // Builds the controller; larger text is switched on unless `on` is false.
    OndixLargerText& Start(bool on = true) {
        controller = ScreenFeatureController::GetInstance();
        EXPECT_TRUE(PumpUntil([&] { return env.events.Has(CONDUCTOR_EVT_REFRESH_SCREEN_PANEL); }));
        window = controller->largerText;
        if (on) {
            controller->largerTextOn = true;
            controller->LargerTextOn(false, false);
        }
        Pump();
        return *window;
    }
    // One follow tick, then the GUI thread's queued work.
    void Tick() {
        env.timers->advance(16);
        Pump();
    }
    void Show(const std::wstring& text, int kind = 0, const std::wstring& secondary = L"", bool typing = false,
              int caret = -1, bool enabled = true) {
        controller->ShowLargerText(text, kind, caret, secondary, enabled, typing);
        Tick();
    }
    int LiveFollowTimers() {
        int count = 0;
        for (const auto& timer : env.timers->liveTimers())
            if (timer.queue == window->timerQueue) ++count;
        return count;
    }
    wxSize ViewSize() { return window->textView->GetSize(); }
    platform::Point Placement(platform::Point pointer) {
        const platform::Rect monitor{0, 0, 1280, 800};
        return LargerTextPlacement(pointer, window->GetSize().GetWidth(), window->GetSize().GetHeight(),
                                   window->position, &monitor);
    }
    wxPoint Position() { return window->GetPosition(); }

    FeaturesTestEnv env;
    ScreenFeatureController* controller = nullptr;
    OndixLargerText* window = nullptr;
};

// Whether the X server shows the window (asked of the server itself, not of the toolkit).
bool MappedOnScreen(wxWindow* window) {
    const platform::WindowHandle id = platform::makeX11Windows()->handleOfToolkitWindow(window->GetHandle());
    if (!id) return false;
    const testsupport::ProcessResult info = testsupport::runProcess({"xwininfo", "-id", std::to_string(id)});
    return info.output.find("IsViewable") != std::string::npos;
}

const std::wstring kLongText =
    L"The quick brown fox jumps over the lazy dog while the larger-text window shows every word of it in "
    L"large bold letters, wrapping at its widest and growing downwards until it reaches its height limit.";

TEST_F(LargerTextTest, FollowTimerShowsPlacesAndHidesTheWindow) {
    OndixLargerText& w = Start();
    EXPECT_EQ(LiveFollowTimers(), 1);
    Tick();  // the switch-on notice
    ASSERT_TRUE(w.IsWindowShown());
    EXPECT_TRUE(w.IsShownOnScreen());
    EXPECT_EQ(w.textView->Content(), w.text);

    Show(L"Save changes", 1, L"button");
    ASSERT_TRUE(w.IsWindowShown());
    EXPECT_GT(w.iconWidth, 0);
    EXPECT_TRUE(w.iconControl->IsShown());
    EXPECT_EQ(w.GetSize().GetWidth(), ViewSize().GetWidth() + w.iconWidth);
    EXPECT_EQ(w.textView->GetPosition().x, w.iconWidth);
    const platform::Point expected = Placement({400, 300});
    EXPECT_EQ(Position(), wxPoint(expected.x, expected.y));
    EXPECT_FALSE(largertexttest::SaveScreenshot(&w, "larger-text-button").empty());

    // Every tick follows the pointer.
    env.screen->setCursor({1200, 700});
    Tick();
    const platform::Point moved = Placement({1200, 700});
    EXPECT_EQ(Position(), wxPoint(moved.x, moved.y));
    EXPECT_LE(moved.x + w.GetSize().GetWidth(), 1280);  // kept on the monitor
    // An unreadable pointer leaves the window where it is.
    env.screen->setCursorUnreadable(true);
    env.screen->setCursor({100, 100});
    Tick();
    EXPECT_EQ(Position(), wxPoint(moved.x, moved.y));
    env.screen->setCursorUnreadable(false);

    // Nothing to show: the next tick hides it.
    w.ResetContent();
    Tick();
    EXPECT_FALSE(w.IsWindowShown());
    EXPECT_FALSE(w.IsWindowShown());

    // Larger text switched off: hidden, no timer left.
    Show(L"again");
    ASSERT_TRUE(w.IsWindowShown());
    controller->largerTextOn = false;
    controller->LargerTextOff(false);
    EXPECT_TRUE(PumpUntil([&] { return !w.IsWindowShown(); }));
    EXPECT_EQ(LiveFollowTimers(), 0);
}

TEST_F(LargerTextTest, ContentSetWhileOffIsShownOnceStarted) {
    OndixLargerText& w = Start(false);
    w.SetContent(L"waiting", 0, -1, L"", true, false);
    Tick();
    EXPECT_FALSE(w.IsWindowShown());
    w.Start();
    Tick();
    EXPECT_TRUE(w.IsWindowShown());
    EXPECT_EQ(w.textView->Content(), L"waiting");
}

TEST_F(LargerTextTest, LayoutFitsShortTextsWrapsLongOnesAndKeepsTypingWide) {
    OndixLargerText& w = Start();
    // 1280 x 800 monitor, width 50 %: at most 960 x 364.
    Show(L"Short");
    EXPECT_EQ(ViewSize().GetWidth(), w.textView->SingleLineWidth() + 60);
    EXPECT_EQ(w.iconWidth, 0);
    EXPECT_EQ(w.textView->Lines().size(), 1u);

    // Tabs and line breaks become blanks: one paragraph.
    Show(L"one\ttwo\r\nthree");
    EXPECT_EQ(w.textView->Content(), L"one two  three");

    Show(kLongText);
    EXPECT_EQ(ViewSize().GetWidth(), 960);
    EXPECT_GT(w.textView->Lines().size(), 1u);
    const int lines = static_cast<int>(w.textView->Lines().size());
    EXPECT_EQ(ViewSize().GetHeight(),
              std::min(364, lines * w.textView->LineHeight() + 2 * LargerTextView::kMargin));
    EXPECT_FALSE(largertexttest::SaveScreenshot(&w, "larger-text-long").empty());

    // Much more text than fits: the height stops at the limit and the text scrolls by 100 pixels.
    std::wstring veryLong;
    for (int i = 0; i < 5; ++i) veryLong += kLongText + L" ";
    Show(veryLong);
    EXPECT_EQ(ViewSize().GetHeight(), 364);
    EXPECT_EQ(w.scrollStep, kLargerTextScrollStep);
    w.ScrollDown();
    EXPECT_TRUE(w.pinned);
    EXPECT_EQ(w.textView->ScrollOffset(), 100);
    w.ScrollDown();
    EXPECT_EQ(w.textView->ScrollOffset(), 200);
    w.ScrollUp();
    EXPECT_EQ(w.textView->ScrollOffset(), 100);
    for (int i = 0; i < 50; ++i) w.ScrollDown();
    EXPECT_EQ(w.textView->ScrollOffset(), w.textView->ContentHeight() - ViewSize().GetHeight());
    // New content starts at the top and is no longer pinned.
    Show(L"Next");
    EXPECT_EQ(w.textView->ScrollOffset(), 0);
    EXPECT_FALSE(w.pinned);

    // Typing: the full width, 3 x 40 + 10 high, no icon, the caret character marked.
    Show(L"typed text", 24, L"", true, 3);
    EXPECT_EQ(ViewSize(), wxSize(960, 130));
    EXPECT_EQ(w.iconWidth, 0);
    EXPECT_FALSE(w.iconControl->IsShown());
    EXPECT_EQ(w.textView->CaretCharacter(), 3);
    EXPECT_FALSE(largertexttest::SaveScreenshot(&w, "larger-text-typing").empty());
    // A caret at the end of the text (no character there) marks nothing and breaks nothing.
    Show(L"typed text", 24, L"", true, 10);
    EXPECT_EQ(w.textView->CaretCharacter(), 10);
}

TEST_F(LargerTextTest, IconAreaOfAControlFollowsTheFontSize) {
    OndixLargerText& w = Start();
    struct Case {
        int steps;  // font steps of 20 from 40
        int imageHeight, areaHeight;
    };
    for (const Case& c : {Case{0, 49, 65}, Case{8, 289, 305}}) {
        SCOPED_TRACE(c.steps);
        for (int i = 0; i < c.steps; ++i) w.EnlargeFont();
        Show(L"Remember me", 3, L"check box", false, -1, false);  // a disabled check box
        EXPECT_EQ(w.iconHeight, c.areaHeight);
        EXPECT_EQ(w.iconControl->GetSize().GetHeight(), c.areaHeight);
        EXPECT_GE(w.GetSize().GetHeight(), c.areaHeight < 364 ? c.areaHeight : 364);
    }
    EXPECT_FALSE(largertexttest::SaveScreenshot(&w, "larger-text-disabled-checkbox-200").empty());

    // Kind 0 with a secondary text: no icon area.
    Show(L"plain", 0, L"secondary");
    EXPECT_EQ(w.iconWidth, 0);
    EXPECT_FALSE(w.iconControl->IsShown());
}

TEST_F(LargerTextTest, RestylingIsStoredClampedAndKeepsTheWindowUp) {
    env.Store("/Text/color", 9);
    env.Store("/Text/width", 10);
    OndixLargerText& w = Start();
    Show(L"Style");
    int stored = -1;

    w.NextColours();  // 9 wraps to 0
    EXPECT_TRUE(env.Stored("/Text/color", stored));
    EXPECT_EQ(stored, 0);
    EXPECT_TRUE(w.pinned);
    EXPECT_EQ(w.GetBackgroundColour(), *wxBLACK);
    Tick();
    EXPECT_TRUE(w.IsWindowShown());

    for (int i = 0; i < 10; ++i) w.EnlargeFont();
    EXPECT_TRUE(env.Stored("/Text/size", stored));
    EXPECT_EQ(stored, 200);
    Tick();
    EXPECT_EQ(w.textView->TextFont().GetPointSize(), 200);
    for (int i = 0; i < 10; ++i) w.ReduceFont();
    EXPECT_TRUE(env.Stored("/Text/size", stored));
    EXPECT_EQ(stored, 40);

    w.Narrow();  // 10 or less becomes 0
    EXPECT_TRUE(env.Stored("/Text/width", stored));
    EXPECT_EQ(stored, 0);
    Tick();
    EXPECT_EQ(ViewSize().GetWidth(), 640);  // a width step keeps the full width: half the monitor
    for (int i = 0; i < 12; ++i) w.Widen();
    EXPECT_TRUE(env.Stored("/Text/width", stored));
    EXPECT_EQ(stored, 100);
    Tick();
    EXPECT_EQ(ViewSize().GetWidth(), 1280);
    Show(L"Style");  // new content shrinks to the text again
    EXPECT_LT(ViewSize().GetWidth(), 1280);

    // A valid font from the settings page takes the stored face, not its own.
    WriteConfigString("/Text/fontFace", "DejaVu Serif");
    w.ApplyFont(wxFont(wxFontInfo(12).FaceName("DejaVu Sans Mono")));
    Tick();
    EXPECT_EQ(w.textView->TextFont().GetFaceName(), "DejaVu Serif");
    EXPECT_TRUE(w.textView->TextFont().GetWeight() >= wxFONTWEIGHT_BOLD);
    w.ApplyFont(wxNullFont);  // an invalid font changes nothing
    EXPECT_EQ(w.textView->TextFont().GetFaceName(), "DejaVu Serif");

    // Scheme 6: white on blue, and its colours on the view.
    for (int i = 0; i < 6; ++i) w.NextColours();
    Show(L"White on blue");
    EXPECT_EQ(w.GetBackgroundColour(), wxColour(0, 0, 255));
    EXPECT_FALSE(largertexttest::SaveScreenshot(&w, "larger-text-scheme-6").empty());
}

TEST_F(LargerTextTest, AutoHideHidesAfterTheTimeLimitUnlessPinned) {
    env.Store("/Text/autoHide", 1);
    env.Store("/Text/timeLimit", 1);
    OndixLargerText& w = Start();
    Show(L"Hides by itself");
    ASSERT_TRUE(w.IsWindowShown());
    EXPECT_TRUE(w.autoHideTimer.IsRunning());
    EXPECT_TRUE(PumpUntil([&] { return !w.IsWindowShown(); }));  // the one-second timer did it
    Tick();
    EXPECT_FALSE(w.IsWindowShown());  // no change: it stays hidden

    // Scrolling (Page Up) in between keeps it up when the timer fires.
    Show(L"Stays up");
    ASSERT_TRUE(w.IsWindowShown());
    w.ScrollUp();
    wxTimerEvent fired(w.autoHideTimer);
    w.OnAutoHideTimer(fired);
    EXPECT_TRUE(w.IsWindowShown());
    // Ctrl stops the timer.
    Show(L"Stopped");
    w.StopAutoHide();
    EXPECT_FALSE(w.autoHideTimer.IsRunning());
}

TEST_F(LargerTextTest, TypingUpdatesDoNotHideTheWindowFirst) {
    OndixLargerText& w = Start();
    // The window outlives this test's body (it hides again at tear-down): the count lives as long as
    // the handler does.
    auto hideCount = std::make_shared<int>(0);
    int& hides = *hideCount;
    w.Bind(wxEVT_SHOW, [hideCount](wxShowEvent& e) {
        if (!e.IsShown()) ++*hideCount;
        e.Skip();
    });
    Show(L"abc", 24, L"", true, 3);
    ASSERT_TRUE(w.IsWindowShown());
    hides = 0;
    Show(L"abcd", 24, L"", true, 4);
    Show(L"abcd", 24, L"", true, 2);  // only the caret moved
    EXPECT_EQ(w.textView->CaretCharacter(), 2);
    EXPECT_EQ(w.textView->Content(), L"abcd");
    EXPECT_EQ(hides, 0);
    EXPECT_TRUE(w.IsWindowShown());

    Show(L"A button", 1);  // other content is hidden while it is laid out
    EXPECT_EQ(hides, 1);
    EXPECT_TRUE(w.IsWindowShown());

    // Shown and hidden again at once, then typing: the toolkit's late notice of the first show must
    // not keep the typed text off the screen.
    w.ResetContent();
    Tick();
    for (int i = 0; i < 20; ++i) Pump();
    ASSERT_FALSE(w.IsWindowShown());
    Show(L"typed", 24, L"", true, 5);
    EXPECT_TRUE(w.IsWindowShown());
    EXPECT_TRUE(PumpUntil([&] { return MappedOnScreen(&w); }));
}

// Start and stop from several threads at once: never two follow timers, never a lost one.
TEST_F(LargerTextTest, StartAndStopFromManyThreadsKeepOneTimer) {
    OndixLargerText& w = Start(false);
    std::atomic<bool> go{false};
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(t);
            while (!go) std::this_thread::yield();
            for (int i = 0; i < 300; ++i) {
                if (random() % 2) w.Start();
                else w.Stop();
            }
            ++done;
        });
    }
    go = true;
    while (done < 6) Tick();  // the timer ticks in between
    for (std::thread& thread : threads) thread.join();
    Pump();
    EXPECT_EQ(LiveFollowTimers(), w.running ? 1 : 0);
    w.Start();
    w.Start();
    EXPECT_EQ(LiveFollowTimers(), 1);
    w.Stop();
    w.Stop();
    EXPECT_EQ(LiveFollowTimers(), 0);
    for (const auto& timer : env.timers->timers())
        EXPECT_TRUE(timer.queue != w.timerQueue || timer.deleted);
}

// The follow tick skips when the content is being written. Also: a window shown and hidden again at
// once is shown for real by the next content (the toolkit's late notice of the first show must not
// make it think the window is up).
TEST_F(LargerTextTest, TickSkipsWhileTheContentIsBusy) {
    OndixLargerText& w = Start();
    Tick();
    w.ResetContent();
    Tick();
    ASSERT_FALSE(w.IsWindowShown());

    w.SetContent(L"later", 0, -1, L"", true, false);
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    std::thread writer([&] {
        platform::CriticalSectionLock guard(largerTextContentLock);
        holding = true;
        while (!release) std::this_thread::yield();
    });
    while (!holding) std::this_thread::yield();
    Tick();
    EXPECT_FALSE(w.IsWindowShown());  // skipped, not waited for
    release = true;
    writer.join();
    Tick();
    EXPECT_TRUE(w.IsWindowShown());
    EXPECT_TRUE(PumpUntil([&] { return MappedOnScreen(&w); }));
}

}  // namespace

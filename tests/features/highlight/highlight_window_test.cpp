// The highlight windows on a virtual screen with the real X11 services: the shapes as they appear
// (size, outline width, colour, nothing around them), the pointer highlight following the pointer
// and staying on top, the caret highlight on the caret of a scripted editor, and starts and stops
// from many threads at once. Pictures of the screen are saved for a person to look at.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "features/highlight/HighlightShapes.h"
#include "features/highlight/OndixCaret.h"
#include "features/highlight/OndixCursor.h"
#include "features/controller/ScreenFeatureController.h"
#include "screen_test_support.h"
#include "platform/fake/fixtures_automation.h"
#include "platform/screen/screen.h"
#include "platform/screen/windows.h"

namespace {

using screentest::BoundsOfOtherPixels;
using screentest::CaptureScreen;
using screentest::PixelAt;
using screentest::PumpUntil;
using screentest::SameColour;
using platform::Rect;

const wxColour kWhite(255, 255, 255);

ScreenFeatureController& Controller() {
    static ScreenFeatureController* controller = ScreenFeatureController::GetInstance();
    return *controller;
}

Rect WindowRect(platform::WindowHandle handle) {
    Rect rect;
    platform::windows()->windowRect(handle, rect);
    return rect;
}

void ExpectNear(const Rect& actual, const Rect& expected, int tolerance, const char* what) {
    EXPECT_NEAR(actual.left, expected.left, tolerance) << what;
    EXPECT_NEAR(actual.top, expected.top, tolerance) << what;
    EXPECT_NEAR(actual.right, expected.right, tolerance) << what;
    EXPECT_NEAR(actual.bottom, expected.bottom, tolerance) << what;
}

class HighlightWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        background = screentest::ShowPlainWindow(kWhite, {0, 0, 1280, 800});
        PumpUntil([] { return SameColour(PixelAt(CaptureScreen(), 640, 400), kWhite); });
    }
    static wxFrame* background;
};
wxFrame* HighlightWindowTest::background = nullptr;

// Each shape in a colour of its own, in a window at (300, 200); the expected bounds are those of
// the outline path widened by half the pen on each side (the pen joins are round).
TEST_F(HighlightWindowTest, ShapesShowWithTheirSizeWidthAndColourAndNothingElse) {
    auto* window = new OndixCursor(wxDefaultPosition, wxSize(240, 240));
    struct Gone {
        OndixCursor* window;
        ~Gone() {
            window->HideHighlight();
            window->Destroy();
            screentest::PumpFor(std::chrono::milliseconds(50));
        }
    } gone{window};
    window->PlaceHighlight(wxPoint(300, 200), std::nullopt);
    window->ShowHighlight();
    const Rect area{300, 200, 540, 440};

    struct Case {
        const char* name;
        int shape, size, width;
        wxColour colour;
        Rect bounds;  // in the window, -1: not checked
        int tolerance;
        bool openCentre;  // the outline leaves the middle clear
    } cases[] = {
        {"circle-50-10", 0, 50, 10, wxColour(255, 255, 0), {94, 94, 146, 146}, 1, true},
        {"circle-shape5", 5, 50, 10, wxColour(0, 200, 0), {94, 94, 146, 146}, 1, true},
        {"circle-shape-1", -1, 50, 10, wxColour(0, 0, 255), {94, 94, 146, 146}, 1, true},
        {"circle-50-30", 0, 50, 30, wxColour(255, 0, 255), {94, 94, 146, 146}, 1, false},  // pen 25, r 13
        {"star-200-30", 1, 200, 30, wxColour(255, 0, 0), {19, 19, 221, 204}, 2, true},
        {"square-100-20", 4, 100, 20, wxColour(0, 128, 128), {69, 69, 171, 171}, 1, true},
        {"rounded-100-20", 3, 100, 20, wxColour(128, 0, 128), {69, 69, 171, 171}, 1, true},
        {"heart-50-30", 2, 50, 30, wxColour(255, 128, 0), {-1, -1, -1, -1}, 0, false},
        {"heart-200-10", 2, 200, 10, wxColour(160, 80, 0), {-1, -1, -1, -1}, 0, true},
    };
    Rect heartBounds, circleBounds;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->SetColour(wxColour(c.colour.Red(), c.colour.Green(), c.colour.Blue(), AlphaFromOpacity(50)));
        window->SetShapeSize(c.size);
        window->SetLineWidth(c.width);
        window->SetShape(c.shape);
        platform::BgraImage screen;
        Rect bounds;
        // Without a compositing manager the outline shows opaque in its colour and the window is
        // cut to it: every other pixel of its area is the white below.
        const bool shown = PumpUntil([&] {
            screen = CaptureScreen();
            bounds = BoundsOfOtherPixels(screen, area, kWhite);
            for (int y = bounds.top; y < bounds.bottom; ++y)
                for (int x = bounds.left; x < bounds.right; ++x) {
                    const wxColour pixel = PixelAt(screen, x, y);
                    if (!SameColour(pixel, kWhite) && !SameColour(pixel, c.colour)) return false;
                }
            return !bounds.isEmpty();
        });
        screentest::SaveScreenshot(screen, std::string("shape-") + c.name);
        ASSERT_TRUE(shown);
        const Rect inWindow{bounds.left - 300, bounds.top - 200, bounds.right - 300, bounds.bottom - 200};
        if (c.bounds.left >= 0) ExpectNear(inWindow, c.bounds, c.tolerance, c.name);
        if (c.shape == 2) heartBounds = inWindow;
        if (c.name == std::string("circle-50-30")) circleBounds = inWindow;
        EXPECT_EQ(SameColour(PixelAt(screen, 420, 320), kWhite), c.openCentre) << "the middle";
    }
    // The heart takes the full line width (30), the other shapes the pen width (25 here).
    EXPECT_LE(heartBounds.left, circleBounds.left - 2);
    EXPECT_GE(heartBounds.right - heartBounds.left, circleBounds.right - circleBounds.left + 3);

    // The picture itself carries the opacity: 50 % gives the outline an alpha of 127.
    window->SetShape(0);
    window->SetShapeSize(50);
    window->SetLineWidth(10);
    window->Draw();
    const wxImage picture = window->bitmap.ConvertToImage();
    ASSERT_TRUE(picture.HasAlpha());
    EXPECT_EQ(picture.GetAlpha(140, 120), 127);
    EXPECT_EQ(picture.GetAlpha(120, 120), 0);
    EXPECT_EQ(picture.GetAlpha(5, 5), 0);
}

TEST_F(HighlightWindowTest, RoundedSquareAndSquareDifferAtTheCorners) {
    // Pen 21 around (80, 80, 160, 160): (73, 73) lies in the square's stroke, outside the rounded one.
    const wxImage square = RenderHighlight(wxColour(0, 0, 0, 255), 100, 20, kShapeSquare, wxSize(240, 240));
    const wxImage rounded = RenderHighlight(wxColour(0, 0, 0, 255), 100, 20, kShapeRoundedSquare, wxSize(240, 240));
    EXPECT_GT(square.GetAlpha(73, 73), 200);
    EXPECT_EQ(rounded.GetAlpha(73, 73), 0);
    EXPECT_GT(rounded.GetAlpha(75, 120), 200);
    // An unset colour draws nothing.
    const wxImage none = RenderHighlight(wxColour(), 100, 20, 0, wxSize(240, 240));
    EXPECT_EQ(none.GetAlpha(40, 120), 0);
}

TEST_F(HighlightWindowTest, PointerHighlightFollowsThePointerStaysOnTopAndLetsClicksThrough) {
    ScreenFeatureController& c = Controller();
    OndixCursor* cursor = c.pointerHighlight;
    ASSERT_NE(cursor, nullptr);
    const platform::WindowHandle handle = cursor->NativeHandle();
    ASSERT_NE(handle, 0u);

    platform::screen()->setCursorPosition({500, 300});
    c.highlightOn = true;
    c.HighlightOn(false, false);
    ASSERT_TRUE(PumpUntil([&] { return WindowRect(handle) == Rect{380, 180, 620, 420}; }));
    const wxColour yellow(255, 255, 0);  // the default: a yellow circle of 50 with an outline of 10
    platform::BgraImage screen;
    ASSERT_TRUE(PumpUntil([&] {
        screen = CaptureScreen();
        return SameColour(PixelAt(screen, 520, 300), yellow);
    }));
    screentest::SaveScreenshot(screen, "pointer-at-500-300");
    EXPECT_TRUE(SameColour(PixelAt(screen, 500, 300), kWhite));
    ExpectNear(BoundsOfOtherPixels(screen, {380, 180, 620, 420}, kWhite), {474, 274, 526, 326}, 1, "ring");

    // A corner of -1 is a place like any other (not "keep the old one").
    platform::screen()->setCursorPosition({119, 119});
    EXPECT_TRUE(PumpUntil([&] { return WindowRect(handle) == Rect{-1, -1, 239, 239}; }));

    // A window that comes above it is overtaken by the next step.
    wxFrame* cover = screentest::ShowPlainWindow(wxColour(0, 0, 160), {600, 380, 840, 540});
    platform::screen()->setCursorPosition({700, 450});
    ASSERT_TRUE(PumpUntil([&] {
        screen = CaptureScreen();
        return WindowRect(handle) == Rect{580, 330, 820, 570} && SameColour(PixelAt(screen, 720, 450), yellow) &&
               SameColour(PixelAt(screen, 700, 450), wxColour(0, 0, 160)) &&
               SameColour(PixelAt(screen, 520, 300), kWhite);  // where it was, once repainted
    }));
    screentest::SaveScreenshot(screen, "pointer-over-a-window");
    // The outline does not take the pointer: the window below it is found there.
    EXPECT_NE(platform::windows()->windowFromPoint({720, 450}), handle);

    c.highlightOn = false;
    c.HighlightOff(false);
    ASSERT_TRUE(PumpUntil([&] { return !cursor->IsShown(); }));
    ASSERT_TRUE(PumpUntil([&] { return SameColour(PixelAt(CaptureScreen(), 720, 450), wxColour(0, 0, 160)); }));
    cover->Destroy();
}

TEST_F(HighlightWindowTest, CaretHighlightSitsOnTheCaretAndCollapsesWithoutARequest) {
    ScreenFeatureController& c = Controller();
    auto& automation = *screentest::gEnv->automation;
    platform::fixtures::addEditor(automation);
    ASSERT_TRUE(PumpUntil([&] { return c.GetAutomationObjects().automation != nullptr; }));
    platform::FakeNode& text = automation.node(L"editor.text");
    text.setCaret(19);  // the start of the second line: the caret is (100, 156, 1, 16)
    automation.setFocus(&text, false);

    OndixCaret* caret = c.caretHighlight;
    ASSERT_NE(caret, nullptr);
    const platform::WindowHandle handle = caret->NativeHandle();
    c.caretShownByProgramKey = true;
    c.StartCaretTracking();
    // Centred on (100, 164): the default rounded square of 100 with an outline of 20.
    ASSERT_TRUE(PumpUntil([&] { return WindowRect(handle) == Rect{-20, 44, 220, 284}; }));
    const wxColour blue(0, 159, 227);
    platform::BgraImage screen;
    // (The windows below repaint what the window uncovered when it moved: wait for them too.)
    const bool marked = PumpUntil([&] {
        screen = CaptureScreen();
        return SameColour(PixelAt(screen, 60, 164), blue) && SameColour(PixelAt(screen, 140, 164), blue) &&
               SameColour(PixelAt(screen, 100, 164), kWhite) && SameColour(PixelAt(screen, 160, 164), kWhite);
    });
    screentest::SaveScreenshot(screen, "caret-on-line-2");
    ASSERT_TRUE(marked);
    ExpectNear(BoundsOfOtherPixels(screen, {0, 30, 300, 300}, kWhite), {50, 114, 151, 215}, 1, "rounded square");

    // The caret moves along the line: the window follows.
    text.setCaret(24);  // "Second|": (140, 156)
    ASSERT_TRUE(PumpUntil([&] { return WindowRect(handle) == Rect{20, 44, 260, 284}; }));

    // Without a request the window stays shown, collapsed, and shows nothing.
    c.caretShownByProgramKey = false;
    ASSERT_TRUE(PumpUntil([&] { return WindowRect(handle).width() <= 1 && caret->IsShown(); }));
    ASSERT_TRUE(PumpUntil([&] {
        screen = CaptureScreen();
        return BoundsOfOtherPixels(screen, {0, 30, 300, 300}, kWhite).isEmpty();
    }));
    screentest::SaveScreenshot(screen, "caret-collapsed");

    caret->Stop();
    ASSERT_TRUE(PumpUntil([&] { return !caret->IsShown(); }));
    automation.setFocus(nullptr, false);
}

TEST_F(HighlightWindowTest, StartsAndStopsFromManyThreadsKeepAtMostOneTimerEach) {
    ScreenFeatureController& c = Controller();
    OndixCursor* cursor = c.pointerHighlight;
    OndixCaret* caret = c.caretHighlight;
    auto& timers = *screentest::gEnv->timers;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                if ((i + t) % 2) {
                    cursor->Start();
                    c.StartCaretTracking();
                } else {
                    cursor->Stop();
                    caret->Stop();
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    cursor->Stop();
    caret->Stop();
    // Hiding goes through the GUI thread's queue: wait for it.
    EXPECT_TRUE(screentest::PumpUntil([&] { return !cursor->IsShown() && !caret->IsShown(); }));

    for (platform::TimerQueueHandle queue : {cursor->timerQueue, caret->timerQueue}) {
        EXPECT_EQ(timers.Live(queue), 0);
        EXPECT_EQ(timers.MostLive(queue), 1);
        EXPECT_EQ(timers.FailedDeletes(queue), 0);
    }
    EXPECT_FALSE(cursor->IsShown());
    EXPECT_FALSE(caret->IsShown());
}

}  // namespace

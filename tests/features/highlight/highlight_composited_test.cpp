// With a compositing manager running, the highlight blends with what lies below it: the outline at
// the user's opacity, everything around it clear. (Without one, X11 has nothing to blend with; the
// other window tests cover that case.)
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/frame.h>

#include "features/highlight/OndixCursor.h"
#include "screen_test_support.h"
#include "test_support.h"

namespace {

using screentest::CaptureScreen;
using screentest::PixelAt;
using screentest::PumpUntil;
using screentest::SameColour;

// The compositing manager, started for this test and ended with it.
class CompositingManager {
public:
    CompositingManager() {
        pid_ = fork();
        if (pid_ == 0) {
            execlp("xcompmgr", "xcompmgr", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~CompositingManager() { testsupport::endProcess(pid_); }
    bool Started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

bool ScreenBlends() {
    auto* probe = new wxFrame(nullptr, wxID_ANY, "probe");
    const bool blends = probe->IsTransparentBackgroundSupported();
    probe->Destroy();
    return blends;
}

TEST(HighlightComposited, OutlineBlendsAtItsOpacity) {
    CompositingManager manager;
    ASSERT_TRUE(manager.Started());
    ASSERT_TRUE(PumpUntil(ScreenBlends)) << "no compositing manager";

    const wxColour white(255, 255, 255);
    wxFrame* background = screentest::ShowPlainWindow(white, {0, 0, 1280, 800});
    auto* window = new OndixCursor(wxDefaultPosition, wxSize(240, 240));
    window->PlaceHighlight(wxPoint(300, 200), std::nullopt);
    window->SetShapeSize(100);
    window->SetLineWidth(20);
    window->SetShape(0);  // a circle of radius 40 with a pen of 21: (420 + 40, 320) is on it
    window->ShowHighlight();

    // Red over white: green and blue keep 255 - alpha of the white.
    for (auto [opacity, expected] : {std::pair{50, wxColour(255, 128, 128)}, std::pair{90, wxColour(255, 26, 26)}}) {
        SCOPED_TRACE(opacity);
        window->SetColour(wxColour(255, 0, 0, AlphaFromOpacity(opacity)));
        platform::BgraImage screen;
        const bool blended = PumpUntil([&] {
            screen = CaptureScreen();
            return SameColour(PixelAt(screen, 460, 320), expected, 3);
        });
        screentest::SaveScreenshot(screen, "composited-opacity-" + std::to_string(opacity));
        EXPECT_TRUE(blended) << PixelAt(screen, 460, 320).GetAsString().utf8_str().data();
        for (auto [x, y] : {std::pair{420, 320}, {305, 205}, {535, 435}, {420, 250}})
            EXPECT_TRUE(SameColour(PixelAt(screen, x, y), white)) << x << "," << y;
    }

    // The whole window lets the pointer through: a click on it (here in its middle) reaches the
    // window below.
    int clicks = 0;
    background->Bind(wxEVT_LEFT_DOWN, [&clicks](wxMouseEvent&) { ++clicks; });
    const auto click = testsupport::runProcess({"xdotool", "mousemove", "420", "320", "click", "1"});
    ASSERT_EQ(click.exitCode, 0) << click.output;
    EXPECT_TRUE(PumpUntil([&] { return clicks == 1; }));

    // A new shape replaces the old one entirely: (448, 292) lies on the circle, not on the square.
    window->SetShape(4);
    platform::BgraImage screen;
    const bool replaced = PumpUntil([&] {
        screen = CaptureScreen();
        return SameColour(PixelAt(screen, 380, 280), wxColour(255, 26, 26), 3) &&
               SameColour(PixelAt(screen, 448, 292), white);
    });
    screentest::SaveScreenshot(screen, "composited-square");
    EXPECT_TRUE(replaced);

    window->HideHighlight();
    window->Destroy();
    background->Destroy();
    screentest::PumpFor(std::chrono::milliseconds(50));
}

}  // namespace

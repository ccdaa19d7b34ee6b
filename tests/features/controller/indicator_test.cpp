// The on-screen indicator under Xvfb: the picture of each state, one second on screen restarted
// by every new state, and clicks passing through it to the window below.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/image.h>

#include "features/panel/OndixAlert.h"
#include "features_test_env.h"
#include "platform/real/x11/x11_services.h"
#include "platform/screen/windows.h"
#include "test_support.h"

using featurestest::PumpUntil;

namespace {

wxImage Picture(OndixAlert& alert, int state) {
    alert.state = state;
    alert.DrawState();
    return alert.image.ConvertToImage();
}

bool SamePixels(const wxImage& a, const wxImage& b) {
    if (a.GetSize() != b.GetSize() || a.HasAlpha() != b.HasAlpha()) return false;
    const std::size_t bytes = static_cast<std::size_t>(a.GetWidth()) * a.GetHeight();
    if (memcmp(a.GetData(), b.GetData(), bytes * 3) != 0) return false;
    return !a.HasAlpha() || memcmp(a.GetAlpha(), b.GetAlpha(), bytes) == 0;
}

TEST(IndicatorTest, EveryStateHasItsPictureAndOthersShowTheFirst) {
    OndixAlert alert(nullptr, 0, wxDefaultPosition, wxSize(480, 480));
    std::vector<wxImage> pictures;
    for (int state = 0; state <= 9; ++state) pictures.push_back(Picture(alert, state));
    for (int a = 0; a < 10; ++a)
        for (int b = a + 1; b < 10; ++b) EXPECT_FALSE(SamePixels(pictures[a], pictures[b])) << a << " " << b;
    EXPECT_TRUE(SamePixels(Picture(alert, 10), pictures[0]));
    EXPECT_TRUE(SamePixels(Picture(alert, -1), pictures[0]));
    alert.Destroy();
}

TEST(IndicatorTest, ANewStateReplacesThePictureAndRestartsTheSecond) {
    auto* alert = new OndixAlert(nullptr, 0, wxDefaultPosition, wxSize(480, 480));
    EXPECT_FALSE(alert->IsShown());
    alert->ShowState(0);
    EXPECT_TRUE(alert->IsShown());
    EXPECT_TRUE(alert->hideTimer.IsRunning());
    EXPECT_TRUE(alert->hideTimer.IsOneShot());
    EXPECT_EQ(alert->hideTimer.GetInterval(), 1000);

    alert->ShowState(8);
    EXPECT_EQ(alert->state, 8);
    EXPECT_TRUE(alert->IsShown());
    EXPECT_TRUE(alert->hideTimer.IsRunning());
    const wxRect screen = wxDisplay(0u).GetClientArea();
    EXPECT_EQ(alert->GetScreenRect().GetPosition(),
              wxPoint(screen.x + (screen.width - 480) / 2, screen.y + (screen.height - 480) / 2));

    EXPECT_TRUE(PumpUntil([&] { return !alert->IsShown(); }));  // hidden when its second is over
    EXPECT_FALSE(alert->hideTimer.IsRunning());
    alert->Destroy();
}

// What the screen shows of the indicator is its picture: the stored image, opaque, at the window's
// size. The captures are kept in <build folder>/features-screens for a look.
TEST(IndicatorTest, TheScreenShowsThePictureOfTheState) {
    auto* alert = new OndixAlert(nullptr, 0, wxDefaultPosition, wxSize(480, 480));
    const std::string folder = testsupport::binDir() + "/../features-screens";
    testsupport::makeDirs(folder);
    for (int state : {2, 7}) {  // larger text on, full screen off
        SCOPED_TRACE(state);
        alert->ShowState(state);
        alert->hideTimer.Stop();

        const wxImage picture = alert->image.ConvertToImage();
        ASSERT_EQ(picture.GetSize(), wxSize(480, 480));
        ASSERT_TRUE(picture.HasAlpha());
        int clear = 0;
        for (int i = 0; i < 480 * 480; ++i) clear += picture.GetAlpha()[i] != 255;
        EXPECT_EQ(clear, 0) << "pixels not fully opaque";

        // The mean difference per colour value between the screen and the picture, once painted.
        const std::string path = folder + "/indicator-" + OndixAlert::StateImageName(state) + ".png";
        long difference = -1;
        auto onScreen = [&] {
            const wxRect r = alert->GetScreenRect();
            const auto result = testsupport::runProcess(
                {"import", "-window", "root", "-crop",
                 std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
                     std::to_string(r.y),
                 "+repage", path});
            wxImage screen;
            if (result.exitCode != 0 || !screen.LoadFile(path, wxBITMAP_TYPE_PNG) || screen.GetSize() != picture.GetSize())
                return false;
            long sum = 0;
            for (int i = 0; i < 480 * 480 * 3; ++i) sum += std::abs(screen.GetData()[i] - picture.GetData()[i]);
            difference = sum / (480 * 480 * 3);
            return difference < 2;
        };
        EXPECT_TRUE(PumpUntil(onScreen)) << "mean difference " << difference;
    }
    alert->Destroy();
}

// A click on the picture reaches the window below it.
TEST(IndicatorTest, ClicksPassThroughThePicture) {
    platform::setWindows(platform::makeX11Windows());
    auto* below = new wxFrame(nullptr, wxID_ANY, "below", wxPoint(240, 100), wxSize(800, 600));
    int clicks = 0;
    auto count = [&clicks](wxMouseEvent& e) {
        ++clicks;
        e.Skip();
    };
    below->Bind(wxEVT_LEFT_DOWN, count);
    below->Bind(wxEVT_LEFT_DCLICK, count);  // two clicks in a row at one place make a double click
    below->Show();
    ASSERT_TRUE(PumpUntil([&] { return below->IsShownOnScreen(); }));

    auto clickAt = [](wxPoint p) {
        auto result = testsupport::runProcess(
            {"xdotool", "mousemove", std::to_string(p.x), std::to_string(p.y), "click", "1"});
        return result.exitCode == 0;
    };
    ASSERT_TRUE(clickAt(wxPoint(640, 400)));  // without the indicator the click arrives, of course
    ASSERT_TRUE(PumpUntil([&] { return clicks > 0; }));
    clicks = 0;

    auto* alert = new OndixAlert(nullptr, 0, wxDefaultPosition, wxSize(480, 480));
    int paints = 0;
    alert->Bind(wxEVT_PAINT, [&paints](wxPaintEvent& e) {
        ++paints;
        e.Skip();
    });
    alert->ShowState(4);
    alert->hideTimer.Stop();  // stays up for the click
    ASSERT_TRUE(PumpUntil([&] { return paints > 0; }));  // on the screen

    const wxPoint centre = alert->GetScreenRect().GetPosition() + wxPoint(240, 240);
    ASSERT_TRUE(wxRect(240, 100, 800, 600).Contains(centre));
    ASSERT_TRUE(clickAt(centre));
    EXPECT_TRUE(PumpUntil([&] { return clicks > 0; }));
    alert->Destroy();
    below->Destroy();
    platform::setWindows(nullptr);
}

}  // namespace

// The camera window on clips standing in for cameras (the real camera back end): construction from
// the saved state, the live picture painted, panels, keys, camera change, closing.
#include <cstdlib>

#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>

#include "OndixApp.h"
#include "../../shell/app/app_gui_support.h"
#include "camera/OndixViewer.h"
#include "camera/capture/CameraCapture.h"
#include "camera/renderer/GraphicsClass.h"
#include "camera_test_support.h"
#include "platform/camera/camera.h"
#include "shell/config/ConfigStore.h"

using apptest::PumpFor;
using apptest::PumpUntil;

namespace {

struct ClipWindowEnv {
    ClipWindowEnv() : env(testsupport::binDir()) {
        first = env.dir / "first.avi";
        second = env.dir / "second.avi";
        cameratest::MakeClip(first, 320, 240, 4, 30);
        cameratest::MakeClip(second, 160, 120, 4, 30);
        platform::setCamera(platform::makeSystemCamera());
    }
    void Clips(const std::string& value) { clips = std::make_unique<testsupport::ScopedEnv>("ONDIX_CAMERA_CLIPS", value); }
    cameratest::CameraTestEnv env;
    std::string first, second;
    std::unique_ptr<testsupport::ScopedEnv> clips;
};

long ReadLong(const char* key, long fallback = -999) {
    std::int32_t value = 0;
    return ReadConfigLong(key, value, 0) ? value : fallback;
}

// Captures the window as shown on the screen, found by its title.
void Screenshot(wxTopLevelWindow* window, const std::string& name) {
    const char* dir = std::getenv("ONDIX_SCREENSHOT_DIR");
    const std::string folder = dir && *dir ? dir : testsupport::binDir() + "/../screenshots";
    testsupport::makeDirs(folder);
    auto found = testsupport::runProcess(
        {"xdotool", "search", "--onlyvisible", "--name", "^" + window->GetTitle().utf8_string() + "$"},
        std::chrono::seconds(10));
    ASSERT_EQ(found.exitCode, 0) << found.output;
    std::string id = found.output;
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
    id = id.substr(id.rfind('\n') == std::string::npos ? 0 : id.rfind('\n') + 1);
    const std::string path = folder + "/" + name + ".png";
    auto shot = testsupport::runProcess({"import", "-window", id, path}, std::chrono::seconds(20));
    EXPECT_EQ(shot.exitCode, 0) << shot.output;
}

void Key(OndixViewer* window, int code, bool shift = false) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = code;
    event.m_shiftDown = shift;
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
}

}  // namespace

TEST(CameraWindow, NoSettingsFileOpensTheFirstClipPaintedAndKeysAct) {
    ClipWindowEnv clips;
    clips.Clips(clips.first + ":" + clips.second);
    OndixViewer* window = OndixViewer::GetInstance();
    ASSERT_TRUE(window->constructed);
    EXPECT_EQ(window->cameraError, 0);
    EXPECT_EQ(window->GetTitle(), "first.avi");
    EXPECT_EQ(window->titleText->GetLabel(), "first.avi");
    EXPECT_TRUE(window->PanelsShown());
    window->Show();
    ASSERT_TRUE(PumpUntil([&] { return window->PaintedImageSize().x > 0; }));
    PumpFor(std::chrono::milliseconds(300));
    Screenshot(window, "camera-window-live");

    // "=" magnifies one level; keypad 0 changes to the second clip and its title.
    const float zoom = window->renderer->View().quad.zoom;
    Key(window, '=');
    EXPECT_GT(window->renderer->View().quad.zoom, zoom);
    Key(window, WXK_NUMPAD0);
    EXPECT_EQ(window->cameraError, 0);
    EXPECT_EQ(window->GetTitle(), "second.avi");
    Key(window, WXK_NUMPAD_INSERT);  // Num Lock off: the same key
    EXPECT_EQ(window->GetTitle(), "first.avi");
    PumpFor(std::chrono::milliseconds(300));
    Screenshot(window, "camera-window-zoomed");

    // Space freezes the picture and shows the pressed face; Space again goes live.
    Key(window, WXK_SPACE);
    EXPECT_TRUE(window->capture->frozen);
    Key(window, WXK_SPACE);
    EXPECT_FALSE(window->capture->frozen);

    window->Close(true);
    EXPECT_EQ(OndixViewer::Existing(), nullptr);
    EXPECT_EQ(window->renderer, nullptr);
    EXPECT_EQ(window->capture, nullptr);
}

TEST(CameraWindow, SavedStateRestoresGeometryAndHiddenPanels) {
    ClipWindowEnv clips;
    clips.Clips(clips.first);
    WriteConfigLong("/Window/state", 1);
    WriteConfigLong("/Window/left", 10);
    WriteConfigLong("/Window/top", 20);
    WriteConfigLong("/Window/right", 650);
    WriteConfigLong("/Window/bottom", 500);
    WriteConfigLong("/Window/menuState", 1);
    OndixViewer* window = OndixViewer::GetInstance();
    window->Show();
    ASSERT_TRUE(PumpUntil([&] { return window->PaintedImageSize().x > 0; }));
    EXPECT_FALSE(window->IsMaximized());
    EXPECT_EQ(window->GetSize(), wxSize(640, 480));
    EXPECT_FALSE(window->PanelsShown());
    PumpFor(std::chrono::milliseconds(300));
    Screenshot(window, "camera-window-panels-hidden");

    // A right click on the picture shows the panels and stores 0; another hides them again.
    wxMouseEvent right(wxEVT_RIGHT_UP);
    right.SetEventObject(window);
    window->ProcessWindowEvent(right);
    EXPECT_TRUE(window->PanelsShown());
    EXPECT_EQ(ReadLong("/Window/menuState"), 0);
    window->ProcessWindowEvent(right);
    EXPECT_FALSE(window->PanelsShown());
    EXPECT_EQ(ReadLong("/Window/menuState"), 1);
    window->Close(true);
    PumpFor(std::chrono::milliseconds(100));
}

TEST(CameraWindow, RightNotAboveLeftGivesWidthOne) {
    ClipWindowEnv clips;
    clips.Clips(clips.first);
    WriteConfigLong("/Window/state", 1);
    WriteConfigLong("/Window/left", 300);
    WriteConfigLong("/Window/right", 200);
    OndixViewer* window = OndixViewer::GetInstance();
    EXPECT_LT(window->GetSize().x, 400);
    window->Close(true);
}

TEST(CameraWindow, NoCameraLeavesTheTitleAndErrorMinusOne) {
    ClipWindowEnv clips;
    clips.Clips(clips.env.dir / "missing.avi");
    OndixViewer* window = OndixViewer::GetInstance();
    EXPECT_EQ(window->cameraError, -1);
    EXPECT_NE(window->renderer, nullptr);
    EXPECT_TRUE(window->renderer->suspended);
    EXPECT_NE(window->GetTitle(), "missing.avi");
    // Keys without a running capture do nothing and do not fail.
    Key(window, '=');
    Key(window, WXK_NUMPAD5);
    window->Close(true);
}

TEST(CameraWindow, ColumnBandKeysNeverInvertTheBandAndKeypadFiveClearsItFirst) {
    ClipWindowEnv clips;
    clips.Clips(clips.first);
    OndixViewer* window = OndixViewer::GetInstance();
    ASSERT_EQ(window->cameraError, 0);
    window->Show();
    ASSERT_TRUE(PumpUntil([&] { return window->renderer->View().quad.frameWidth > 0; }));
    for (int i = 0; i < 6; ++i) Key(window, '=');
    ASSERT_TRUE(PumpUntil([&] { return window->renderer->View().quad.viewWidth > 0; }));
    // A band at the picture's left, the view far to its right: "[" there would turn it inside out.
    window->renderer->SetColumnBand(0.5f, 0.3f);
    window->renderer->ChangeView([](CameraView& v) { v.panX = -0.3f; });
    Key(window, '[');
    CameraView v = window->renderer->View();
    EXPECT_GE(v.quad.columnLeft, v.quad.columnRight) << "band turned inside out";
    EXPECT_FLOAT_EQ(v.quad.columnRight, -0.5f);
    // The same for "]" left of the band's left edge.
    window->renderer->SetColumnBand(-0.3f, -0.5f);
    window->renderer->ChangeView([](CameraView& v) { v.panX = 0.3f; });
    Key(window, ']');
    v = window->renderer->View();
    EXPECT_GE(v.quad.columnLeft, v.quad.columnRight) << "band turned inside out";
    EXPECT_FLOAT_EQ(v.quad.columnLeft, 0.5f);

    window->renderer->SetColumnBand(0.5f, 0.3f);
    Key(window, WXK_NUMPAD5);
    v = window->renderer->View();
    EXPECT_FLOAT_EQ(v.quad.columnLeft, 0.5f);
    EXPECT_FLOAT_EQ(v.quad.columnRight, -0.5f);
    ASSERT_TRUE(PumpUntil([&] { return !window->renderer->View().panAnimating; }));
    EXPECT_NEAR(window->renderer->View().panX, 0.0f, 1e-4);  // centred on the picture, not the old band
    window->Close(true);
}

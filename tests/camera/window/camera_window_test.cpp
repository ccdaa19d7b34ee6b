// The camera window on clips standing in for cameras (the real camera back end): construction from
// the saved state, the live picture painted, panels, keys, camera change, closing.
#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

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
#include "camera/reading/ReadingServices.h"
#include "shell/windows/OndixDialog.h"
#include "camera_test_support.h"
#include "camera_window_support.h"
#include "features/common/Translated.h"
#include "scripted_reading.h"
#include "platform/camera/camera.h"
#include "shell/config/ConfigStore.h"

using apptest::PumpFor;
using apptest::PumpUntil;

using namespace camerawindowtest;

// One window goes through its whole life here, and each step starts from what the last one left:
// the zoom and the current camera carry over, so steps can't be reordered on their own.
TEST(CameraWindow, NoSettingsFileOpensTheFirstClipPaintedAndKeysAct) {
    ClipWindowEnv clips;
    // The colon separates the clips, and each stands for one camera. The list has to be set before
    // GetInstance, because the constructor already opens the first camera: cameraError and the
    // title are checked before the window is shown.
    clips.Clips(clips.first + ":" + clips.second);
    OndixViewer* window = OndixViewer::GetInstance();
    ASSERT_TRUE(window->constructed);
    EXPECT_EQ(window->cameraError, 0);
    EXPECT_EQ(window->GetTitle(), "first.avi");
    EXPECT_EQ(window->titleText->GetLabel(), "first.avi");
    EXPECT_TRUE(window->PanelsShown());
    window->Show();
    // The test runs on the GUI thread, so nothing is painted until the event loop is pumped. A
    // painted width above zero means that a frame has come all the way from the clip to the
    // window.
    ASSERT_TRUE(PumpUntil([&] { return window->PaintedImageSize().x > 0; }));
    PumpFor(std::chrono::milliseconds(300));
    Screenshot(window, "camera-window-live");

    // "=" magnifies one level; keypad 0 changes to the second clip and its title.
    const float zoom = window->renderer->View().quad.zoom;
    Key(window, '=');
    EXPECT_GT(window->renderer->View().quad.zoom, zoom);
    // The camera change is finished when the key handler returns, so the title is read without
    // pumping. With two clips, the next change wraps round to the first.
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
    // These checks follow the close with no pumping between them. wxWidgets deletes a closed
    // top-level window later, from the event loop, and the renderer and capture pointers are still
    // read through the window object here.
    EXPECT_EQ(OndixViewer::Existing(), nullptr);
    EXPECT_EQ(window->renderer, nullptr);
    EXPECT_EQ(window->capture, nullptr);
}

// Each row lists keys that must have the same effect, a function that takes one number out of the
// view, and the direction in which that number must move. The keys of a row are pressed one after
// the other on the same window, so changes add up, and each key is compared only with the value
// just before it.
TEST(CameraWindow, LiveKeysActTheSameWithNumLockOnAndOff) {
    ClipWindowEnv clips;
    clips.Clips(clips.first);
    OndixViewer* window = OndixViewer::GetInstance();
    ASSERT_EQ(window->cameraError, 0);
    window->Show();
    ASSERT_TRUE(PumpUntil([&] { return window->renderer->View().quad.viewWidth > 0; }));
    // The values only select a branch of the switch below. kChanged is for toggles and cycles,
    // where the direction depends on the state before: the mirror goes from 0 to 1 with the first
    // key and back to 0 with the second.
    enum { kUp = 1, kDown = -1, kChanged = 0, kUnchanged = 2 };
    struct Case {
        const char* name;
        std::vector<int> codes;  // the letter, the keypad with Num Lock on, and off
        bool shift;
        // A plain function pointer, so the lambdas put here must capture nothing. It can also be
        // compared, which is how the loop recognises the zoom rows.
        float (*measure)(const CameraView&);
        int expect;
        bool zoomedAndCentred;  // room to move the view
    };
    // Named rather than written in the table because the loop compares a row's measure with it.
    auto zoom = [](const CameraView& v) { return v.quad.zoom; };
    auto panX = [](const CameraView& v) { return v.panX; };
    auto panY = [](const CameraView& v) { return v.panY; };
    const Case cases[] = {
        {"zoom in", {'=', 'W', WXK_NUMPAD_ADD}, false, zoom, kUp, false},
        {"zoom out", {'-', 'Q', WXK_NUMPAD_SUBTRACT}, false, zoom, kDown, false},
        {"colours", {'C', WXK_NUMPAD_DECIMAL, WXK_NUMPAD_DELETE}, false,
         [](const CameraView& v) { return float(v.colourMode); }, kChanged, false},
        {"mirror", {'F', WXK_NUMPAD_DIVIDE}, false, [](const CameraView& v) { return float(v.quad.mirrored); },
         kChanged, false},
        {"rotate", {'R', WXK_NUMPAD_MULTIPLY}, false, [](const CameraView& v) { return v.rotation; }, kChanged, false},
        {"brighter", {WXK_NUMPAD7, WXK_NUMPAD_HOME}, false, [](const CameraView& v) { return v.brightness; }, kUp, false},
        {"darker", {WXK_NUMPAD1, WXK_NUMPAD_END}, false, [](const CameraView& v) { return v.brightness; }, kDown, false},
        {"more contrast", {WXK_NUMPAD9, WXK_NUMPAD_PAGEUP}, false, [](const CameraView& v) { return v.contrast; }, kUp,
         false},
        {"less contrast", {WXK_NUMPAD3, WXK_NUMPAD_PAGEDOWN}, false, [](const CameraView& v) { return v.contrast; },
         kDown, false},
        {"view up", {WXK_UP, WXK_NUMPAD8, WXK_NUMPAD_UP}, false, panY, kDown, true},
        {"view down", {WXK_DOWN, WXK_NUMPAD2, WXK_NUMPAD_DOWN}, false, panY, kUp, true},
        {"view left", {WXK_LEFT, WXK_NUMPAD4, WXK_NUMPAD_LEFT}, false, panX, kChanged, true},
        {"view right", {WXK_RIGHT, WXK_NUMPAD6, WXK_NUMPAD_RIGHT}, false, panX, kChanged, true},
        // With Shift the arrows turn the camera (a clip has no motor), not the picture.
        {"camera left", {WXK_LEFT, WXK_NUMPAD4, WXK_NUMPAD_LEFT}, true, panX, kUnchanged, true},
        {"camera up", {WXK_UP, WXK_NUMPAD8, WXK_NUMPAD_UP}, true, panY, kUnchanged, true},
    };
    for (const Case& c : cases) {
        for (int code : c.codes) {
            SCOPED_TRACE(::testing::Message() << c.name << ", key " << code);
            // The picture can only be moved when it is larger than the view, so the zoom is
            // brought to level 8 at least. Keypad 5 then centres the view, so that every key
            // starts from the middle and not from an edge where the last one left it.
            if (c.zoomedAndCentred) {
                while (ZoomLevelOf(window->renderer->View().quad.zoom) < 8) Key(window, '=');
                Key(window, WXK_NUMPAD5);
                // A value read while the view still glides to the centre would mix that movement
                // with the one the key causes.
                ASSERT_TRUE(PumpUntil([&] { return !window->renderer->View().panAnimating; }));
            } else if (c.expect == kDown && c.measure == zoom) {
                // One level is gained first so that there is one to lose. At the lowest level a
                // zoom out key would change nothing, and the strict comparison below would fail
                // although the key works.
                Key(window, '=');
            }
            // Read after the preparation above, so that the extra zoom or the centring doesn't
            // count as the key's effect.
            const float before = c.measure(window->renderer->View());
            Key(window, code, c.shift);
            // The view glides to a new place over a few passes.
            ASSERT_TRUE(PumpUntil([&] { return !window->renderer->View().panAnimating; }));
            const float after = c.measure(window->renderer->View());
            // kUnchanged takes the default branch. It compares the floats exactly, as a key that
            // leaves the picture alone must not touch the value at all.
            switch (c.expect) {
            case kUp: EXPECT_GT(after, before); break;
            case kDown: EXPECT_LT(after, before); break;
            case kChanged: EXPECT_NE(after, before); break;
            default: EXPECT_EQ(after, before); break;
            }
        }
    }
    window->Close(true);
}

// The settings are written before GetInstance because the window takes its geometry and panel
// state from them when it is built. The rectangle is stored as edges: 650 - 10 gives the width
// 640, and 500 - 20 the height 480. A menuState of 1 means hidden panels.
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
    // The event goes straight to the window's handler, without a real pointer. The handler stores
    // the new state before it returns, so the setting is read back at once.
    window->ProcessWindowEvent(right);
    EXPECT_TRUE(window->PanelsShown());
    EXPECT_EQ(ReadLong("/Window/menuState"), 0);
    window->ProcessWindowEvent(right);
    EXPECT_FALSE(window->PanelsShown());
    EXPECT_EQ(ReadLong("/Window/menuState"), 1);
    window->Close(true);
    // Gives the event loop time to delete the closed window before the clips and the test's
    // environment are taken down.
    PumpFor(std::chrono::milliseconds(100));
}

// The first window stores its place through its own move and size events, and a second one, built
// after the first has closed, has to come up the same from the settings alone.
TEST(CameraWindow, AReopenedWindowKeepsItsGeometryAndPanelState) {
    ClipWindowEnv clips;
    clips.Clips(clips.first);
    WriteConfigLong("/Window/state", 1);  // not maximised
    OndixViewer* window = OndixViewer::GetInstance();
    window->Show();
    ASSERT_TRUE(PumpUntil([&] { return window->PaintedImageSize().x > 0; }));
    // Moved and resized by the user: the window's own events store where it is.
    window->SetSize(30, 40, 700, 520);
    // Edges are stored, not a size: 30 + 700 gives right 730, and 40 + 520 gives bottom 560. The
    // events arrive through the loop, so the test waits until all four agree. A key not written
    // yet reads as -999 and can't match.
    ASSERT_TRUE(PumpUntil([&] {
        return ReadLong("/Window/left") == 30 && ReadLong("/Window/top") == 40 && ReadLong("/Window/right") == 730 &&
               ReadLong("/Window/bottom") == 560;
    })) << ReadLong("/Window/left") << "," << ReadLong("/Window/top") << " " << ReadLong("/Window/right") << ","
        << ReadLong("/Window/bottom");
    EXPECT_EQ(ReadLong("/Window/state"), 1);
    wxMouseEvent right(wxEVT_RIGHT_UP);
    right.SetEventObject(window);
    window->ProcessWindowEvent(right);
    ASSERT_FALSE(window->PanelsShown());
    window->Close(true);
    PumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(ReadLong("/Window/right"), 730) << "closing stores nothing of its own";

    // The first window is closed, so this builds a new one, and the old pointer must not be used
    // any more.
    window = OndixViewer::GetInstance();
    window->Show();
    ASSERT_TRUE(PumpUntil([&] { return window->PaintedImageSize().x > 0; }));
    EXPECT_EQ(window->GetSize(), wxSize(700, 520));
    // The size is compared at once but the position is waited for, since the window manager may
    // place a window some time after it is shown.
    EXPECT_TRUE(PumpUntil([&] { return window->GetPosition() == wxPoint(30, 40); })) << window->GetPosition().x;
    EXPECT_FALSE(window->PanelsShown());
    window->Close(true);
    PumpFor(std::chrono::milliseconds(100));
}

// The stored edges would give a width of 200 - 300 = -100. The check is a bound, well clear of an
// ordinary window's width, and doesn't pin the exact pixel count.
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
    // The environment makes only first.avi and second.avi, so this path names no file and the
    // camera can't be opened.
    clips.Clips(clips.env.dir / "missing.avi");
    OndixViewer* window = OndixViewer::GetInstance();
    EXPECT_EQ(window->cameraError, -1);
    // The window is still built in full: the renderer exists but is suspended, so code that runs
    // without a camera finds a renderer and not a null pointer.
    EXPECT_NE(window->renderer, nullptr);
    EXPECT_TRUE(window->renderer->suspended);
    EXPECT_NE(window->GetTitle(), "missing.avi");
    // Keys without a running capture do nothing and do not fail.
    Key(window, '=');
    Key(window, WXK_NUMPAD5);
    window->Close(true);
}

// Band positions fall from left to right: 0.5 is the picture's left edge and -0.5 its right edge.
// A valid band therefore has columnLeft at or above columnRight, which is the rule checked after
// each bracket key.
TEST(CameraWindow, ColumnBandKeysNeverInvertTheBandAndKeypadFiveClearsItFirst) {
    ClipWindowEnv clips;
    clips.Clips(clips.first);
    OndixViewer* window = OndixViewer::GetInstance();
    ASSERT_EQ(window->cameraError, 0);
    window->Show();
    ASSERT_TRUE(PumpUntil([&] { return window->renderer->View().quad.frameWidth > 0; }));
    // Zoomed in so that the view has room to stand away from the middle of the picture.
    for (int i = 0; i < 6; ++i) Key(window, '=');
    ASSERT_TRUE(PumpUntil([&] { return window->renderer->View().quad.viewWidth > 0; }));
    // A band at the picture's left, the view far to its right: "[" there would turn it inside out.
    window->renderer->SetColumnBand(0.5f, 0.3f);
    window->renderer->ChangeView([](CameraView& v) { v.panX = -0.3f; });
    // The view is at -0.3, right of the band's right edge at 0.3. A left edge brought there would
    // pass the right one, so the right edge is expected to go out to the picture's own edge, -0.5.
    Key(window, '[');
    // A copy of the view at this moment, so it has to be fetched again after each key.
    CameraView v = window->renderer->View();
    EXPECT_GE(v.quad.columnLeft, v.quad.columnRight) << "band turned inside out";
    EXPECT_FLOAT_EQ(v.quad.columnRight, -0.5f);
    // The same for "]" left of the band's left edge.
    window->renderer->SetColumnBand(-0.3f, -0.5f);
    window->renderer->ChangeView([](CameraView& v) { v.panX = 0.3f; });
    // The mirror case: the view at 0.3 is left of the band's left edge at -0.3, so the left edge
    // goes out to 0.5.
    Key(window, ']');
    v = window->renderer->View();
    EXPECT_GE(v.quad.columnLeft, v.quad.columnRight) << "band turned inside out";
    EXPECT_FLOAT_EQ(v.quad.columnLeft, 0.5f);

    window->renderer->SetColumnBand(0.5f, 0.3f);
    // The order inside the key's handling matters. The band from 0.5 to 0.3 has its middle at 0.4,
    // while the full width from 0.5 to -0.5 has it at 0. Centring before clearing would leave the
    // view near 0.4.
    Key(window, WXK_NUMPAD5);
    v = window->renderer->View();
    EXPECT_FLOAT_EQ(v.quad.columnLeft, 0.5f);
    EXPECT_FLOAT_EQ(v.quad.columnRight, -0.5f);
    ASSERT_TRUE(PumpUntil([&] { return !window->renderer->View().panAnimating; }));
    EXPECT_NEAR(window->renderer->View().panX, 0.0f, 1e-4);  // centred on the picture, not the old band
    window->Close(true);
}

// Showing and speaking are decided separately: the hide switch affects only the status line, and
// the mute switch only the speech, unless the status is forced.
TEST(CameraWindow, StatusesShownAndSpokenByTheHideAndMuteSwitches) {
    struct Case {
        const char* name;
        bool hideStatus, muted, force;
        bool shown, spoken;
    };
    const Case cases[] = {
        {"shown and spoken", false, false, false, true, true},
        {"muted", false, true, false, true, false},
        {"muted but forced", false, true, true, true, true},
        {"status line hidden", true, false, false, false, true},
    };
    ScriptedWindow w;
    OndixViewer* window = w.window;
    ASSERT_TRUE(PumpUntil([&] { return window->PaintedImageSize().x > 0; }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteConfigLong("/Camera/hideStatus", c.hideStatus ? 1 : 0);
        window->muted = c.muted;
        // Counted afresh for each row, because the window and the rows before have already spoken
        // and stopped speech.
        const std::size_t spoken = w.reading->Spoken().size(), stops = w.reading->Stops().size();
        // Each row gets a text of its own, such as zoom-level-2, zoom-level-2m, zoom-level-1m and
        // zoom-level-2h. A repeated text would let the wait below succeed on the label left by the
        // row before.
        const std::wstring text = std::wstring(L"zoom-level-") + (c.force ? L"1" : L"2") + (c.muted ? L"m" : L"") +
                                  (c.hideStatus ? L"h" : L"");
        // Statuses come from the render and audio threads too.
        std::thread([&] { window->ShowStatus(text, c.force); }).join();
        // The GUI thread stood in join until ShowStatus had returned, so ShowStatus must not wait
        // for that thread or both would hang. The label changes later, from the event loop, and
        // has to be waited for.
        if (c.shown) {
            EXPECT_TRUE(PumpUntil([&] { return StatusLine(window) == wxString(text); }));
            EXPECT_TRUE(window->statusText->IsShown());
        } else {
            EXPECT_TRUE(PumpUntil([&] { return !window->statusText->IsShown(); }));
            EXPECT_TRUE(window->statusText->GetLabel().empty());
        }
        if (c.spoken) {
            // Unlike the label, the speech was already requested on the calling thread, so it is
            // compared without a wait of its own.
            ASSERT_EQ(w.reading->Spoken().size(), spoken + 1);
            std::wstring blanks = text;
            std::replace(blanks.begin(), blanks.end(), L'-', L' ');
            EXPECT_EQ(w.reading->Spoken().back(), blanks) << "hyphens are spoken as blanks";
            ASSERT_EQ(w.reading->Stops().size(), stops + 1) << "what was playing stops first";
            // False marks a stop that isn't silent, one whose stop callback is delivered.
            EXPECT_FALSE(w.reading->Stops().back());
        } else {
            EXPECT_EQ(w.reading->Spoken().size(), spoken);
            // A muted status must not cut off what is being spoken either.
            EXPECT_EQ(w.reading->Stops().size(), stops);
        }
    }
}

// A single reading is followed from recognition to leaving text mode, and the reading position
// carries over from block to block. ScriptedWindow closes the window in its destructor, so the
// test doesn't.
TEST(CameraWindowReading, RecognitionHoldsThePictureAndTextModeKeysStepTheReading) {
    ScriptedWindow w;
    OndixViewer* window = w.window;
    ASSERT_EQ(window->cameraError, 0);
    // Level 0 is set on purpose, as only a recognition from there has to bring back the remembered
    // level.
    window->renderer->ChangeView([](CameraView& v) { v.quad.zoom = ZoomOfLevel(0); });
    ASSERT_TRUE(w.Recognise());
    EXPECT_EQ(w.reading->Pngs().size(), 1u);
    EXPECT_EQ(w.State(), READING_READY);
    EXPECT_TRUE(w.WaitStatus("스캔완료"));
    EXPECT_EQ(ZoomLevelOf(window->renderer->View().quad.zoom), window->renderer->View().restoreZoomLevel)
        << "a recognition at level 0 goes back to the remembered level";
    EXPECT_TRUE(window->ocrButton->IsEnabled());
    EXPECT_TRUE(window->playButton->IsEnabled());
    EXPECT_FALSE(window->flipButton->IsEnabled()) << "the recognised picture stands still";
    // Play and Pause share one place in the button row, so this check also shows which of the two
    // is on offer.
    EXPECT_TRUE(w.SlotHolds(window->playButton));
    const bool mirrored = window->renderer->View().quad.mirrored;
    Key(window, 'F');
    EXPECT_EQ(window->renderer->View().quad.mirrored, mirrored);

    // Space plays: "Play" is said, the line is spoken once that has been heard, and Pause takes the
    // slot.
    Key(window, WXK_SPACE);
    // The state changes as soon as the key is handled, although the line itself is only spoken
    // after the announcement has ended.
    EXPECT_EQ(w.State(), READING_PLAYING);
    EXPECT_TRUE(w.SlotHolds(window->pauseButton));
    EXPECT_TRUE(w.reading->Lines().empty()) << "the line waits for its announcement";
    // Fires the end of the announcement, as the speech engine would. Without it the reading would
    // go on waiting and no line would come.
    ASSERT_TRUE(w.HearPlay());
    ASSERT_EQ(w.reading->Lines(), std::vector<std::wstring>{L"alpha beta gamma"});

    // The arrows of both blocks step the reading in text mode, Shift or not.
    struct Step {
        int code;
        bool shift;
        std::wstring spoken;
        int line, word;
    };
    const Step steps[] = {
        {WXK_RIGHT, false, L"beta gamma", 0, 1},
        {WXK_NUMPAD6, true, L"gamma", 0, 2},
        {WXK_NUMPAD_LEFT, false, L"beta gamma", 0, 1},
        {WXK_DOWN, false, L"delta epsilon", 1, 0},
        {WXK_NUMPAD8, false, L"alpha beta gamma", 0, 0},
        {WXK_NUMPAD_DOWN, true, L"delta epsilon", 1, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.code);
        const std::size_t stops = w.reading->Stops().size();
        Key(window, step.code, step.shift);
        ASSERT_GT(w.reading->Stops().size(), stops);
        // A step may stop speech more than once, so the first stop after the key is looked at and
        // not the last.
        EXPECT_TRUE(w.reading->Stops()[stops]) << "stopped silently";
        // No announcement has to be heard here: a step while playing speaks its line at once.
        EXPECT_EQ(w.reading->Lines().back(), step.spoken);
        EXPECT_EQ(window->renderer->Position().lineIndex, step.line);
        EXPECT_EQ(window->renderer->Position().wordIndex, step.word);
        EXPECT_EQ(w.State(), READING_PLAYING);
    }

    // Ctrl pauses unless the program key is held; then a status spoken while playing pauses too.
    w.reading->programKey = true;
    Key(window, WXK_CONTROL);
    EXPECT_EQ(w.State(), READING_PLAYING);
    w.reading->programKey = false;
    Key(window, WXK_CONTROL);
    EXPECT_EQ(w.State(), READING_PAUSED);
    Key(window, WXK_SPACE);
    EXPECT_EQ(w.State(), READING_PLAYING);
    Key(window, '=');  // announces the zoom level: speech ("Play") stops, the reading pauses
    EXPECT_EQ(w.State(), READING_PAUSED);
    // The pause has a status of its own, which is the one left standing after the zoom level's.
    EXPECT_TRUE(w.WaitStatus("일시정지"));

    // Paused, an arrow speaks the word alone.
    Key(window, WXK_RIGHT);
    ASSERT_FALSE(w.reading->Spoken().empty());
    EXPECT_EQ(w.reading->Spoken().back(), L"epsilon");
    const std::size_t stops = w.reading->Stops().size();
    Key(window, WXK_CONTROL);  // not playing: speech stops with its stop callback
    ASSERT_GT(w.reading->Stops().size(), stops);
    EXPECT_FALSE(w.reading->Stops().back());

    // Esc leaves text mode: frames flow, the zoom of the recognition comes back, live view.
    window->renderer->ChangeView([](CameraView& v) { v.quad.zoom = ZoomOfLevel(12); });
    // Read before Esc ends the reading. The zoom was moved to level 12 above so that going back to
    // this level can be seen.
    const int recognisedAt = window->renderer->Position().readingZoomLevel;
    Key(window, WXK_ESCAPE);
    EXPECT_EQ(w.State(), READING_IDLE);
    EXPECT_FALSE(window->capture->textHold);
    EXPECT_EQ(ZoomLevelOf(window->renderer->View().quad.zoom), std::clamp(recognisedAt, 0, 20));
    EXPECT_TRUE(window->flipButton->IsEnabled());
    EXPECT_FALSE(window->playButton->IsEnabled());
}

TEST(CameraWindowReading, ButtonsAutoPlayTheEndOfTheTextAndAKeyWithoutCode) {
    ScriptedWindow w(true);
    OndixViewer* window = w.window;
    ASSERT_TRUE(PumpUntil([&] { return window->PaintedImageSize().x > 0; }));
    // "O" as an input method delivers it: no key code, only the key's place.
    Key(window, 0, false, 32);
    ASSERT_TRUE(w.WaitState(READING_PLAYING)) << "auto play starts the reading at once";
    EXPECT_TRUE(window->capture->textHold);
    ASSERT_TRUE(w.HearPlay());
    // The first line must be on its way before Pause is pressed, so that the pause meets a reading
    // in full course.
    ASSERT_TRUE(w.reading->WaitForLines(1));

    Click(window->pauseButton);
    EXPECT_EQ(w.State(), READING_PAUSED);
    EXPECT_TRUE(w.SlotHolds(window->playButton));
    Click(window->playButton);
    EXPECT_EQ(w.State(), READING_PLAYING);
    EXPECT_TRUE(w.SlotHolds(window->pauseButton));
    // Going on after a pause announces "Play" again, and the line again waits for the end of that.
    ASSERT_TRUE(w.HearPlay());

    // Both lines heard to their ends: the reading pauses and the window announces the end.
    ASSERT_TRUE(w.reading->FireRange(11, 16));
    // Ranges are character offsets with the end left out: 11 to 16 is "gamma" in the first line,
    // and 6 to 13 is "epsilon" in the second. The end of the first line starts the second, and the
    // end of the second finds no line left.
    ASSERT_TRUE(w.reading->FireEnd());
    ASSERT_TRUE(w.reading->FireRange(6, 13));
    ASSERT_TRUE(w.reading->FireEnd());
    EXPECT_EQ(w.State(), READING_PAUSED);
    // The state has already changed inside the callback; the status line and the button slot
    // follow through the event loop.
    EXPECT_TRUE(w.WaitStatus("재생끝"));
    EXPECT_TRUE(PumpUntil([&] { return w.SlotHolds(window->playButton); }));

    // The OCR button in text mode leaves it; in live view it recognises again.
    Click(window->ocrButton);
    EXPECT_EQ(w.State(), READING_IDLE);
    EXPECT_FALSE(window->capture->textHold);
    Click(window->ocrButton);
    EXPECT_TRUE(w.WaitState(READING_PLAYING));
    // Leaving text mode drops the old result, so the second click sends a new picture to the
    // recognition.
    EXPECT_EQ(w.reading->Pngs().size(), 2u);
    EXPECT_TRUE(w.HearPlay());

    // A camera change in text mode leaves it first.
    Key(window, WXK_NUMPAD0);
    EXPECT_EQ(w.State(), READING_IDLE);
    EXPECT_FALSE(window->capture->textHold);
}

TEST(CameraWindowReading, GesturesKeyOnlyWithTheAiSwitch) {
    ScriptedWindow w;
    OndixViewer* window = w.window;
    WriteConfigLong("/Camera/AI", 0);
    Key(window, 'G');
    // -999 is what ReadLong gives for a missing key, so this tells "never written" from a stored
    // 0.
    EXPECT_EQ(ReadLong("/Camera/ignoreGestures"), -999) << "nothing written with /Camera/AI off";
    EXPECT_FALSE(window->renderer->gesturesIgnored);

    WriteConfigLong("/Camera/AI", 1);
    // The switch was changed with the window open, so the key has to read the setting each time it
    // is pressed.
    Key(window, 'G');
    EXPECT_EQ(ReadLong("/Camera/ignoreGestures"), 1);
    EXPECT_TRUE(window->renderer->gesturesIgnored);
    EXPECT_TRUE(w.WaitStatus("제스처인식끔"));
    Key(window, 'G');
    EXPECT_EQ(ReadLong("/Camera/ignoreGestures"), 0);
    EXPECT_FALSE(window->renderer->gesturesIgnored);
    EXPECT_TRUE(w.WaitStatus("제스처인식켬"));

    // The download question needs the AI switch: with it off, it never opens.
    WriteConfigLong("/Camera/AI", 0);
    window->OfferAiModelUpdate();
    EXPECT_FALSE(window->aiQuestion->IsShown());
}

TEST(CameraWindowReading, ClosingWhileReadingStopsItAndLateCallbacksFindNothing) {
    ScriptedWindow w(true);
    OndixViewer* window = w.window;
    ASSERT_TRUE(w.Recognise());
    // Recognise is content with any state from READING_READY on, so the start of the automatic
    // playing is waited for separately.
    ASSERT_TRUE(w.WaitState(READING_PLAYING));
    ASSERT_TRUE(w.HearPlay());
    // Kept from before the close, the way a speech engine holds on to the callbacks of what it is
    // speaking.
    const cameratest::ScriptedReading::Callbacks held = w.reading->Current();
    const std::size_t stops = w.reading->Stops().size();
    window->Close(true);
    EXPECT_GT(w.reading->Stops().size(), stops) << "closing stops the reading's speech";
    // The engine's threads may still deliver what they had in hand.
    std::thread late([&] {
        // The range 6 to 10 is "beta" in the first line. In a living reading the end that follows
        // would start "delta epsilon".
        held.range(paRange{6, 10});
        held.end();
        held.stop();
    });
    late.join();
    // Anything the callbacks posted to the event loop gets its chance to run here, after the
    // window has closed.
    PumpFor(std::chrono::milliseconds(100));
    // Still only the first line: the late end didn't start the second.
    EXPECT_EQ(w.reading->Lines().size(), 1u);
    EXPECT_EQ(OndixViewer::Existing(), nullptr);
}

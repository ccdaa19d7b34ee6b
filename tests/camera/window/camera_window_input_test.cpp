// The camera window's zoom keys, wheel, mouse gestures, voice and colour keys and bar buttons on
// clips standing in for cameras; the camera's own zoom on a scripted camera that has one.
#include <clocale>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include "camera_window_support.h"
#include "../../platform/screen/x11_test_support.h"
#include "shell/config/ConfigKeys.h"

using namespace camerawindowtest;

namespace {

// Builds the event by hand and runs the handlers of `source` before returning, so a test can look
// at the result in the next line without the X server taking part. `at` is in the coordinates of
// `source` itself, not of the camera window. `leftDown` is what makes a motion event count as a
// drag; the other event types here leave it false.
void SendMouse(wxWindow* source, wxEventType type, wxPoint at, bool shift = false, bool leftDown = false) {
    wxMouseEvent event(type);
    event.m_x = at.x;
    event.m_y = at.y;
    event.m_shiftDown = shift;
    event.m_leftDown = leftDown;
    // An event built by hand names no window of its own, so a handler that asks where it came from
    // needs this.
    event.SetEventObject(source);
    source->ProcessWindowEvent(event);
}

// Sends one wheel event whose `rotation` is measured against a notch of 120: 120 is one notch up,
// -120 one notch down, 240 two notches in a single event and 60 half a notch. Like SendMouse, it
// takes coordinates relative to `source`.
void Wheel(wxWindow* source, wxPoint at, int rotation, bool shift = false) {
    wxMouseEvent event(wxEVT_MOUSEWHEEL);
    event.m_x = at.x;
    event.m_y = at.y;
    event.m_wheelRotation = rotation;
    event.m_wheelDelta = 120;
    event.m_shiftDown = shift;
    event.SetEventObject(source);
    source->ProcessWindowEvent(event);
}

// Turns the view's zoom factor back into a level, the reverse of the ZoomOfLevel that StartAt
// uses, so tests can compare whole numbers.
int Level(OndixViewer* window) { return ZoomLevelOf(window->renderer->View().quad.zoom); }

// A magnification level with the view centred and the overview hidden.
void StartAt(OndixViewer* window, int level) {
    // The view is set directly rather than by keys. The pan target and the animation flag are
    // cleared together with the pan itself, so that a movement left over from the case before
    // cannot go on into the next one.
    window->renderer->ChangeView([level](CameraView& v) {
        v.quad.zoom = ZoomOfLevel(level);
        v.panX = v.panY = v.panTargetX = v.panTargetY = 0;
        v.panAnimating = false;
        v.pipVisible = false;
        v.pipFadePercent = 0;
    });
}

// A clip window shown with its first picture painted and its view sized.
OndixViewer* ShownClipWindow() {
    // The test must have set up its clips before this call. On a timeout the result is nullptr,
    // which callers have to check before they use the window.
    OndixViewer* window = OndixViewer::GetInstance();
    window->Show();
    // A painted picture is not enough: zooming around a point and panning work with the view and
    // frame sizes, so both must be known before a test sends its input.
    if (!PumpUntil([&] {
            return window->PaintedImageSize().x > 0 && window->renderer->View().quad.viewWidth > 0 &&
                   window->renderer->View().quad.frameWidth > 0;
        }))
        return nullptr;
    return window;
}

// Whether the window manager started for a test manages the screen (its mark on the root window).
bool Managing(const x11test::WindowManager& manager) {
    // A running process may not have taken over the screen yet. xprop prints "window id" once the
    // property is set on the root window, so the check is repeated until that text appears.
    return manager.running() && PumpUntil([] {
        return testsupport::runProcess({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).output.find("window id") !=
               std::string::npos;
    });
}

// The bar button whose label is the message `id`. The program reads its source texts as UTF-8
// (it sets that character type at start-up); the window must be built after this.
void ReadTextsAsUtf8() { std::setlocale(LC_CTYPE, "C.UTF-8"); }

// The bar button whose label is the message `id`.
wxBitmapButton* ButtonLabelled(wxWindow* parent, const char* id) {
    // Searches depth first and gives the first match, or nullptr when no button has the label.
    // Children that are not bitmap buttons are still searched, since the buttons may sit inside
    // panels. The label is compared in its translated form, so `id` is the message id and not the
    // text on the screen.
    for (wxWindow* child : parent->GetChildren()) {
        auto* button = dynamic_cast<wxBitmapButton*>(child);
        if (button && button->GetLabelText() == Translated(id)) return button;
        if (wxBitmapButton* found = ButtonLabelled(child, id)) return found;
    }
    return nullptr;
}

// The text expected from the voice for a message: the translation with its hyphens turned into
// blanks. The status line is checked with the message id instead, without this change.
wxString Spoken(const char* id) {
    wxString text = Translated(id);
    text.Replace("-", " ");
    return text;
}

}  // namespace

// Each case starts from a known level with the overview hidden, so an overview seen afterwards was
// brought up by the input of that case.
TEST(CameraWindowInput, EnterAndTheWheelZoomThePictureAndShowTheOverview) {
    ClipWindowEnv clips;
    clips.Clips(clips.first);
    OndixViewer* window = ShownClipWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->cameraError, 0);
    // The status line must be laid out where it shows, so that its own coordinates differ.
    window->ShowStatus(L"status", true);
    // The position is read only after the line is on the screen; before that it may not have been
    // laid out.
    ASSERT_TRUE(PumpUntil([&] { return window->statusText->IsShown(); }));
    const wxPoint centre(window->GetClientSize().x / 2, window->GetClientSize().y / 2);
    const wxPoint statusAt = window->statusText->GetPosition();
    // At (0, 0) the line's coordinates would equal the window's, and the cases sent to the status
    // line would pass even if nothing were converted.
    ASSERT_NE(statusAt, wxPoint(0, 0));

    // Stands for a level that is known only while the test runs; -1 cannot be mistaken for one of
    // the levels expected in the table.
    constexpr int kRemembered = -1;
    struct Case {
        const char* name;
        int startLevel;
        std::function<void()> act;
        int level;     // after; kRemembered: the level remembered for the toggle
        bool overview; // the overview shown
    };
    // The expected overview follows the picture's zoom: it is true where the picture's level
    // changes and false where the input is ignored or goes to the camera. For the status line the
    // point is `centre - statusAt`, which is the window's centre seen from the line.
    const Case cases[] = {
        {"Enter at level 0 goes to the remembered level", 0, [&] { Key(window, WXK_RETURN); }, kRemembered, true},
        {"keypad Enter at level 0", 0, [&] { Key(window, WXK_NUMPAD_ENTER); }, kRemembered, true},
        {"Enter when magnified goes back to level 0", 7, [&] { Key(window, WXK_RETURN); }, 0, true},
        {"keypad Enter when magnified", 7, [&] { Key(window, WXK_NUMPAD_ENTER); }, 0, true},
        {"Shift+Enter is the camera's own zoom", 7, [&] { Key(window, WXK_RETURN, true); }, 7, false},
        {"Shift+keypad Enter", 0, [&] { Key(window, WXK_NUMPAD_ENTER, true); }, 0, false},
        {"wheel one notch up", 3, [&] { Wheel(window, centre, 120); }, 4, true},
        {"wheel one notch down", 3, [&] { Wheel(window, centre, -120); }, 2, true},
        {"wheel over the status line", 3, [&] { Wheel(window->statusText, centre - statusAt, 120); }, 4, true},
        {"two notches at once", 3, [&] { Wheel(window, centre, 240); }, 3, false},
        {"two notches down at once", 3, [&] { Wheel(window, centre, -240); }, 3, false},
        {"less than a notch", 3, [&] { Wheel(window, centre, 60); }, 3, false},
        {"Shift+wheel is the camera's own zoom", 3, [&] { Wheel(window, centre, 120, true); }, 3, false},
        {"Shift+wheel down", 3, [&] { Wheel(window, centre, -120, true); }, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAt(window, c.startLevel);
        // Read before the input, because the input may change what is remembered. It must be above
        // 0, or going to the remembered level could not be told from staying at level 0.
        const int remembered = window->renderer->View().restoreZoomLevel;
        ASSERT_GT(remembered, 0);
        c.act();
        EXPECT_EQ(Level(window), c.level == kRemembered ? remembered : c.level);
        EXPECT_EQ(window->renderer->View().pipVisible, c.overview);
    }

    // The wheel magnifies around the pointer: the same place on the window, whether the pointer is
    // over the picture or the status line, gives the same view; another place another view.
    auto viewAfterWheel = [&](wxWindow* source, wxPoint at) {
        // Starting from level 3 with no pan each time leaves the pointer's place as the one thing
        // that can make two views differ.
        StartAt(window, 3);
        Wheel(source, at, 120);
        return window->renderer->View();
    };
    // One place up and left of the centre and one down and right: with a centre of (400, 300) they
    // are (200, 150) and (600, 450).
    for (const wxPoint place : {wxPoint(centre.x / 2, centre.y / 2), wxPoint(centre.x * 3 / 2, centre.y * 3 / 2)}) {
        SCOPED_TRACE(::testing::Message() << "at " << place.x << "," << place.y);
        const CameraView overPicture = viewAfterWheel(window, place);
        // The point may lie outside the line's own rectangle. That does no harm here, because the
        // event is handed straight to the line and not routed by the pointer's place.
        const CameraView overStatus = viewAfterWheel(window->statusText, place - statusAt);
        EXPECT_FLOAT_EQ(overStatus.panX, overPicture.panX);
        EXPECT_FLOAT_EQ(overStatus.panY, overPicture.panY);
        EXPECT_NE(overPicture.panX, viewAfterWheel(window, centre).panX) << "zoomed around the pointer";
    }
    window->Close(true);
}

// Shift hands the zoom to the camera: a camera with an optical zoom switches between its ends or
// steps, and the picture's own magnification stays.
TEST(CameraWindowInput, ShiftZoomsWithTheCamerasOwnZoom) {
    cameratest::CameraTestEnv env(testsupport::binDir());
    const std::string path = "/dev/video-desk";
    env.camera->setDevices({cameratest::MakeDevice("Desk camera", path)});
    // ShownClipWindow would not do here: this test pushes no frames, so waiting for a painted
    // picture would run into the timeout.
    OndixViewer* window = OndixViewer::GetInstance();
    ASSERT_EQ(window->cameraError, 0);
    ASSERT_EQ(window->GetTitle(), "Desk camera");
    window->Show();
    const wxPoint centre(window->GetClientSize().x / 2, window->GetClientSize().y / 2);
    // The scripted camera's zoom runs from 100 to 500 in steps of 10.
    struct Case {
        const char* name;
        std::function<void()> act;
        int cameraZoom;
    };
    // The order matters, since each case begins where the one before left the camera: 100, 500,
    // 100, 110, 100, 100, 500, 490, 100, 110, 100. Shift+Enter and Shift+double click go to 500
    // from the widest end and back to 100 from elsewhere, as the case that starts at 110 shows.
    const Case cases[] = {
        {"Shift+Enter to the longest", [&] { Key(window, WXK_RETURN, true); }, 500},
        {"Shift+Enter back to the widest", [&] { Key(window, WXK_RETURN, true); }, 100},
        {"Shift+wheel up one step", [&] { Wheel(window, centre, 120, true); }, 110},
        {"Shift+keypad Enter from a step", [&] { Key(window, WXK_NUMPAD_ENTER, true); }, 100},
        {"Shift+wheel down stays at the widest", [&] { Wheel(window, centre, -120, true); }, 100},
        {"Shift+double click to the longest",
         [&] { SendMouse(window, wxEVT_LEFT_DCLICK, centre, true); }, 500},
        {"Shift+wheel down one step", [&] { Wheel(window, centre, -120, true); }, 490},
        {"Shift+double click back to the widest",
         [&] { SendMouse(window, wxEVT_LEFT_DCLICK, centre, true); }, 100},
        {"Shift+\"=\" one step", [&] { Key(window, '=', true); }, 110},
        {"Shift+\"-\" one step", [&] { Key(window, '-', true); }, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Level 6 lies between the ends, so input that reached the picture by mistake would show:
        // a step would give 5 or 7, and the toggle would give 0.
        StartAt(window, 6);
        c.act();
        EXPECT_EQ(env.camera->controlValue(path, platform::CameraControl::Zoom), c.cameraZoom);
        EXPECT_EQ(Level(window), 6) << "the picture's own magnification stays";
        EXPECT_FALSE(window->renderer->View().pipVisible);
    }
    window->Close(true);
}

// Compares the number of spoken texts before and after the key, so that a missing announcement and
// a doubled one both fail.
TEST(CameraWindowInput, VoiceKeyTogglesMutingAndAlwaysSpeaksTheChange) {
    ScriptedWindow w;
    OndixViewer* window = w.window;
    ASSERT_EQ(window->cameraError, 0);
    struct Case {
        bool mutedBefore;
        const char* id;
    };
    // Muting is said although the window is then muted; the same change twice is said twice.
    const Case cases[] = {{false, "음성끔"}, {true, "음성켬"}, {false, "음성끔"}, {false, "음성끔"}};
    // The last two cases are alike on purpose: the muting is put back to off in between, and the
    // second announcement must still be spoken though its text equals the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // This changes the stored setting; RefreshButtons then makes the window take it over,
        // which the check of `muted` confirms before the key is pressed.
        SetCameraMuteVoice(c.mutedBefore);
        window->RefreshButtons();
        ASSERT_EQ(window->muted.load(), c.mutedBefore);
        const std::size_t spoken = w.reading->Spoken().size();
        Key(window, 'V');
        EXPECT_EQ(window->muted.load(), !c.mutedBefore);
        EXPECT_EQ(GetCameraMuteVoice(), !c.mutedBefore) << "stored";
        ASSERT_EQ(w.reading->Spoken().size(), spoken + 1);
        EXPECT_EQ(wxString(w.reading->Spoken().back()), Spoken(c.id));
        EXPECT_TRUE(w.WaitStatus(c.id));
    }
}

TEST(CameraWindowInput, ColourResetKeepsTheShownFilterUntilTheNextStep) {
    ReadTextsAsUtf8();
    ClipWindowEnv clips;
    clips.Clips(clips.first);
    OndixViewer* window = ShownClipWindow();
    ASSERT_NE(window, nullptr);
    struct Case {
        const char* name;
        int shownMode;
        std::function<void()> reset, step;
    };
    // The modes 3, 10, 1 and 7 are chosen so that a plain next step would give 4, 0, 2 and 8. None
    // of these is 1, so reaching 1 after the reset proves that the counting began again.
    const Case cases[] = {
        {"D then C", 3, [&] { Key(window, 'D'); }, [&] { Key(window, 'C'); }},
        {"Reset button then Quick button", 10, [&] { Click(ButtonLabelled(window, "초기화")); },
         [&] { Click(ButtonLabelled(window, "고대비")); }},
        {"D then Quick button", 1, [&] { Key(window, 'D'); }, [&] { Click(ButtonLabelled(window, "고대비")); }},
        {"Reset button then keypad .", 7, [&] { Click(ButtonLabelled(window, "초기화")); },
         [&] { Key(window, WXK_NUMPAD_DECIMAL); }},
    };
    // Checked once here, because the lambdas in the table look the buttons up and click them
    // without a check of their own.
    ASSERT_NE(ButtonLabelled(window, "초기화"), nullptr);
    ASSERT_NE(ButtonLabelled(window, "고대비"), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before left its own step count behind. After this reset the next C gives mode
        // 1, so pressing C `shownMode` times ends exactly at `shownMode`.
        Key(window, 'D');
        for (int i = 0; i < c.shownMode; ++i) Key(window, 'C');
        // Keypad 7 raises the brightness and keypad 9 the contrast, which gives the reset
        // something to undo.
        Key(window, WXK_NUMPAD7);
        Key(window, WXK_NUMPAD9);
        CameraView v = window->renderer->View();
        ASSERT_EQ(v.colourMode, c.shownMode);
        ASSERT_GT(v.brightness, 0.0f);
        ASSERT_GT(v.contrast, 1.0f);
        c.reset();
        v = window->renderer->View();
        EXPECT_EQ(v.colourMode, c.shownMode) << "the picture keeps its filter";
        EXPECT_EQ(v.brightness, 0.0f);
        EXPECT_EQ(v.contrast, 1.0f);
        c.step();
        EXPECT_EQ(window->renderer->View().colourMode, 1) << "the next step starts over";
    }

    // Eleven steps go round the modes; the software brightness and contrast stop at their limits.
    Key(window, 'D');
    // The modes run from 0 to 10: ten steps after the reset reach 10, and the eleventh comes round
    // to 0.
    for (int i = 0; i < 11; ++i) Key(window, 'C');
    EXPECT_EQ(window->renderer->View().colourMode, 0);
    struct Limit {
        int code;
        // A plain function pointer, so the lambdas given for it must not capture anything.
        float (*measure)(const CameraView&);
        float limit;
    };
    auto brightness = [](const CameraView& v) { return v.brightness; };
    auto contrast = [](const CameraView& v) { return v.contrast; };
    // The contrast limits are not the same distance from its start at 1: up to 2 and down to 0.5.
    // The keys mix both forms of the keypad: END and PAGEUP are what 1 and 9 send with Num Lock
    // off.
    const Limit limits[] = {{WXK_NUMPAD7, brightness, 0.5f},
                            {WXK_NUMPAD_END, brightness, -0.5f},
                            {WXK_NUMPAD_PAGEUP, contrast, 2.0f},
                            {WXK_NUMPAD3, contrast, 0.5f}};
    for (const Limit& l : limits) {
        SCOPED_TRACE(l.code);
        Key(window, 'D');
        // More presses than the limit needs, so a value that did not stop would run past it. The
        // comparison allows a small difference because the steps add up in floating point.
        for (int i = 0; i < 25; ++i) Key(window, l.code);
        EXPECT_NEAR(l.measure(window->renderer->View()), l.limit, 1e-5);
    }
    window->Close(true);
}

// For each function the key is pressed first and the button second in the same window, so the
// button goes on from the state that the key left.
TEST(CameraWindowInput, EachBarButtonDoesWhatItsKeyDoes) {
    ReadTextsAsUtf8();
    ClipWindowEnv clips;
    // Two clips, so that changing the camera has somewhere to go: the key moves to the second clip
    // and the button comes round to the first.
    clips.Clips(clips.first + ":" + clips.second);
    const std::string pictures = clips.env.dir / "Pictures";
    testsupport::makeDirs(pictures);
    // A folder of the test's own that starts empty, so the number of pictures in it is the number
    // saved here.
    clips.env.paths->setPicturesFolder(pictures);
    OndixViewer* window = ShownClipWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->cameraError, 0);
    auto view = [&] { return window->renderer->View(); };
    struct Case {
        const char* button;
        const char* label;
        int key;
        std::function<double()> measure;
        std::function<void()> prepare;  // before each press, when given
        double afterKey, afterButton;
        bool keyShowsOverview;
    };
    // `afterButton` is the result of two actions in a row: Rotate gives 90 and then 180, Flip 1
    // and then back to 0, Share one file and then two. Reset would give 0 without doing anything,
    // so its `prepare` raises the brightness before both presses.
    const Case cases[] = {
        {"Quick", "고대비", 'C', [&] { return double(view().colourMode); }, nullptr, 1, 2, true},
        {"Flip", "좌우반전", 'F', [&] { return double(view().quad.mirrored); }, nullptr, 1, 0, true},
        {"Rotate", "회전", 'R', [&] { return double(RotationDegrees(view().rotation)); }, nullptr, 90, 180, true},
        {"Freeze", "화면정지", WXK_SPACE, [&] { return double(window->capture->frozen.load()); }, nullptr, 1, 0, false},
        {"Share", "이미지로저장", 'S', [&] { return double(JpegsIn(pictures)); }, nullptr, 1, 2, false},
        {"Reset", "초기화", 'D', [&] { return double(view().brightness); }, [&] { Key(window, WXK_NUMPAD7); }, 0, 0, false},
        {"Change", "카메라변경", WXK_NUMPAD0, [&] { return double(window->GetTitle() == "second.avi"); }, nullptr, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        wxWindow* button = ButtonLabelled(window, c.label);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->IsEnabled());
        for (const bool byButton : {false, true}) {
            SCOPED_TRACE(byButton ? "button" : "key");
            if (c.prepare) {
                c.prepare();
                // Makes sure the preparation moved the value away from the expected one; otherwise
                // the press could pass without effect.
                ASSERT_NE(c.measure(), byButton ? c.afterButton : c.afterKey);
            }
            // Hidden again before both presses, so that an overview left by the key is not blamed
            // on the button.
            window->renderer->ChangeView([](CameraView& v) { v.pipVisible = false; });
            if (byButton)
                Click(button);
            else
                Key(window, c.key);
            // The buttons do not show the overview (a later size event of the window may).
            EXPECT_EQ(view().pipVisible, !byButton && c.keyShowsOverview);
            const double expected = byButton ? c.afterButton : c.afterKey;
            // Saving a picture or opening another camera may finish after the input has returned,
            // so the value is waited for.
            EXPECT_TRUE(PumpUntil([&] { return c.measure() == expected; })) << c.measure();
        }
    }
    window->Close(true);
}

TEST(CameraWindowInput, DraggingThePicturePansUnlessShiftIsHeldOrADoubleClickCameFirst) {
    // The window is activated as on a desktop: through a window manager, running before it is mapped.
    x11test::WindowManager manager;
    ASSERT_TRUE(Managing(manager));
    ClipWindowEnv clips;
    clips.Clips(clips.first);
    OndixViewer* window = ShownClipWindow();
    ASSERT_NE(window, nullptr);
    window->Raise();
    // xdotool takes the name as a pattern, and the ^ and $ keep it from matching a longer title.
    // The request is sent again on each round, because the window manager may not have known the
    // window the first time.
    ASSERT_TRUE(PumpUntil([&] {
        if (window->IsActive()) return true;
        x11test::xdotool({"search", "--name", "^" + window->GetTitle().utf8_string() + "$", "windowactivate"});
        return window->IsActive();
    })) << "the window never became active";
    window->ShowStatus(L"status", true);
    ASSERT_TRUE(PumpUntil([&] { return window->statusText->IsShown(); }));
    const wxPoint statusAt = window->statusText->GetPosition();
    const wxPoint from(window->GetClientSize().x / 2, window->GetClientSize().y / 2);
    // Right and down by different amounts, so both directions of the pan are tested.
    const wxPoint to = from + wxPoint(40, 30);

    struct Case {
        const char* name;
        wxWindow* source;
        bool shift;
        bool doubleClickFirst;
        bool pans;
    };
    const Case cases[] = {
        {"drag on the picture", window, false, false, true},
        {"drag on the status line", window->statusText, false, false, true},
        {"Shift+drag", window, true, false, false},
        {"Shift+drag on the status line", window->statusText, true, false, false},
        {"drag right after a double click", window, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Magnified far enough for the picture to have room to move, with the pan at 0, so the pan
        // read later comes from this drag alone.
        StartAt(window, 10);
        const wxPoint offset = c.source == window ? wxPoint(0, 0) : statusAt;
        SendMouse(c.source, wxEVT_LEFT_DOWN, from - offset, c.shift);
        if (c.doubleClickFirst) {
            SendMouse(c.source, wxEVT_LEFT_DCLICK, from - offset, c.shift);
            // The double click toggles level 10 back to 0, where a missing pan would prove
            // nothing. Back at level 10, a pan of 0 means that the drag itself was ignored.
            StartAt(window, 10);  // the double click's own zoom set aside
        }
        SendMouse(c.source, wxEVT_MOTION, to - offset, c.shift, true);
        // Taken before the button is released, so that it shows what the motion did.
        const CameraView moved = window->renderer->View();
        SendMouse(c.source, wxEVT_LEFT_UP, to - offset, c.shift);
        if (c.pans) {
            // Dragged right and down: the picture follows the pointer.
            EXPECT_GT(moved.panX, 0.0f);
            // The vertical pan counts upwards, while window coordinates count downwards: a drag
            // down gives a negative value.
            EXPECT_LT(moved.panY, 0.0f);
        } else {
            EXPECT_EQ(moved.panX, 0.0f);
            EXPECT_EQ(moved.panY, 0.0f);
        }
        EXPECT_TRUE(window->PanelsShown()) << "a left click never hides the panels";
    }

    // A right click while the window is dragged by its title changes nothing.
    SendMouse(window->topPanel, wxEVT_LEFT_DOWN, wxPoint(5, 5));
    // Sent between the press and the release of the left button, while the title drag is still
    // going on.
    SendMouse(window->topPanel, wxEVT_RIGHT_UP, wxPoint(5, 5));
    EXPECT_TRUE(window->PanelsShown());
    EXPECT_EQ(ReadLong("/Window/menuState"), -999) << "nothing stored";
    SendMouse(window->topPanel, wxEVT_LEFT_UP, wxPoint(5, 5));
    EXPECT_FALSE(window->HasCapture());
    // The same click as before, now with no drag going on: it hides the panels and stores 1, which
    // shows that the drag was what held it back.
    SendMouse(window->topPanel, wxEVT_RIGHT_UP, wxPoint(5, 5));
    EXPECT_FALSE(window->PanelsShown()) << "after the drag it hides the panels";
    EXPECT_EQ(ReadLong("/Window/menuState"), 1);

    // The next drag after a double click pans again.
    StartAt(window, 10);
    SendMouse(window, wxEVT_LEFT_DCLICK, from);
    StartAt(window, 10);
    // After the double click the first move must not pan, but the second must, even with no
    // release between them. The moves are equal and opposite, so if both panned they would cancel
    // out to 0; a negative pan is left only when the second one alone counts.
    SendMouse(window, wxEVT_MOTION, to, false, true);
    SendMouse(window, wxEVT_MOTION, from, false, true);
    EXPECT_LT(window->renderer->View().panX, 0.0f);
    SendMouse(window, wxEVT_LEFT_UP, from);
    window->Close(true);
}

TEST(CameraWindowInput, DoubleClicksZoomThePictureAndMaximiseFromTheTitle) {
    x11test::WindowManager manager;  // maximising is its work
    // Running before the window is mapped, so that it manages the window from the start.
    ASSERT_TRUE(Managing(manager));
    ClipWindowEnv clips;
    clips.Clips(clips.first);
    // 1 stands for a normal window and 0 for a maximised one. The title cases below begin with a
    // double click that maximises, so the window has to open normal.
    WriteConfigLong("/Window/state", 1);
    OndixViewer* window = ShownClipWindow();
    ASSERT_NE(window, nullptr);
    window->ShowStatus(L"status", true);
    ASSERT_TRUE(PumpUntil([&] { return window->statusText->IsShown(); }));
    const wxPoint centre(window->GetClientSize().x / 2, window->GetClientSize().y / 2);
    const wxPoint corner(window->GetClientSize().x / 4, window->GetClientSize().y / 4);

    // Again the level remembered for the toggle, which is read from the view in each case.
    constexpr int kRemembered = -1;
    struct Case {
        const char* name;
        wxWindow* source;
        int startLevel;
        int level;
        bool overview;
    };
    const Case cases[] = {
        {"picture at level 0 goes to the remembered level", window, 0, kRemembered, true},
        {"picture when magnified goes back to level 0", window, 9, 0, true},
        {"status line at level 0", window->statusText, 0, kRemembered, true},
        {"status line when magnified", window->statusText, 1, 0, true},
        {"bottom panel does nothing", window->bottomPanel, 9, 9, false},
        {"bottom panel at level 0", window->bottomPanel, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAt(window, c.startLevel);
        const int remembered = window->renderer->View().restoreZoomLevel;
        ASSERT_GT(remembered, 0);
        // The events carry coordinates relative to their own window, so the same spot has to be
        // converted for the status line and the bottom panel.
        const wxPoint offset = c.source == window ? wxPoint(0, 0) : c.source->GetPosition();
        SendMouse(c.source, wxEVT_LEFT_DCLICK, corner - offset);
        EXPECT_EQ(Level(window), c.level == kRemembered ? remembered : c.level);
        EXPECT_EQ(window->renderer->View().pipVisible, c.overview);
        // Maximising belongs to the title; a double click on the picture, the status line or the
        // bottom panel must leave the window's size alone.
        EXPECT_FALSE(window->IsMaximized());
    }
    // Zoomed from level 0 around the pointer: a place off the centre moves the view off it.
    StartAt(window, 0);
    SendMouse(window, wxEVT_LEFT_DCLICK, corner);
    // Both double clicks zoom from level 0 with no pan, so the two views can differ only through
    // the place that was clicked.
    const CameraView atCorner = window->renderer->View();
    StartAt(window, 0);
    SendMouse(window, wxEVT_LEFT_DCLICK, centre);
    EXPECT_NE(atCorner.panX, window->renderer->View().panX);

    // On the title bar a double click maximises a normal window and restores a maximised one.
    struct Title {
        wxWindow* source;
        bool maximised;
    };
    // The order matters: each double click undoes the one before, from normal to maximised and
    // back, twice. Both the panel and the title text are thus tested in both directions.
    const Title titles[] = {{window->topPanel, true}, {window->titleText, false}, {window->titleText, true},
                            {window->topPanel, false}};
    for (const Title& t : titles) {
        SCOPED_TRACE(t.source == window->topPanel ? "top panel" : "title");
        SendMouse(t.source, wxEVT_LEFT_DCLICK, wxPoint(5, 5));
        // The window manager does the maximising and answers later, so the state is waited for,
        // and the stored value after it.
        EXPECT_TRUE(PumpUntil([&] { return window->IsMaximized() == t.maximised; }));
        EXPECT_TRUE(PumpUntil([&] { return ReadLong("/Window/state") == (t.maximised ? 0 : 1); }))
            << "the next window starts " << (t.maximised ? "maximised" : "normal");
    }
    window->Close(true);
}

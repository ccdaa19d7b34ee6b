// The screen panel under Xvfb with the controller on fake platform services: its five switches
// and what they start, stop and store, the states and labels the buttons show, the pin, the size
// floor and the keyboard order. Each test runs in a process of its own.
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/tglbtn.h>

#include "features/highlight/OndixCursor.h"
#include "features/largertext/OndixLargerText.h"
#include "features/magnifier/OndixMagnifier.h"
#include "features/panel/OndixMonPanel.h"
#include "features/controller/ScreenFeatureController.h"
#include "features/common/Translated.h"
#include "features_test_env.h"
#include "largertext_test_support.h"
#include "shell/windows/ResourceImages.h"
#include "shell/app/ThreadEvents.h"

using featurestest::FeaturesTestEnv;
using featurestest::Pump;
using featurestest::PumpUntil;

namespace {

// Open() builds the controller and the panel, Press() stands in for a click, and StoredOr() reads
// back what the click saved. Tests also read the controller's and the panel's own fields, so a
// renamed field there breaks them.
class PanelTest : public ::testing::Test {
protected:
    void SetUp() override { largertexttest::UseCatalog("en"); }
    // The panel goes before the controller closes, and the last Pump() handles what both leave
    // queued. The controller is still null when a test ends before creating it.
    void TearDown() override {
        OndixMonPanel::DestroyInstance();
        if (controller) controller->Close();
        Pump();
    }
    // Waits for the controller's refresh event before creating the panel, and for shownOnce before
    // refreshing, because RefreshState() leaves the buttons alone until the first show. The checks
    // are EXPECT, since ASSERT cannot be used in a function that returns a value.
    OndixMonPanel& Open() {
        controller = ScreenFeatureController::GetInstance();
        EXPECT_TRUE(PumpUntil([&] { return env.events.Has(CONDUCTOR_EVT_REFRESH_SCREEN_PANEL); }));
        panel = OndixMonPanel::GetInstance();
        panel->Show();
        EXPECT_TRUE(PumpUntil([&] { return panel->shownOnce && panel->IsShownOnScreen(); }));
        panel->RefreshState();
        return *panel;
    }
    // What a click on a toggle button does: its value flips and its toggle event goes out.
    void Press(wxBitmapToggleButton* button, bool value) {
        // SetValue() changes the button without sending an event, so the toggle event is built by
        // hand. The value must be set first to leave the button as a real click would when the
        // handler runs.
        button->SetValue(value);
        wxCommandEvent event(wxEVT_TOGGLEBUTTON, button->GetId());
        event.SetInt(value ? 1 : 0);
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
        Pump();
    }
    // The caller picks a value that is never stored, such as -1, so that a missing key is not
    // mistaken for a stored 0.
    int StoredOr(const std::string& key, int absent) {
        int value = 0;
        return env.Stored(key, value) ? value : absent;
    }
    // Builds the label from separately translated parts, the feature's name, a blank and the on or
    // off word, so it follows whichever catalog is in use.
    static wxString Label(const char* feature, bool on) {
        return Translated(feature) + Translated(" ") + Translated(on ? "켬" : "끔");
    }

    FeaturesTestEnv env;
    // Neither pointer owns its object: both come from GetInstance(), and TearDown() ends them
    // through their own calls.
    ScreenFeatureController* controller = nullptr;
    OndixMonPanel* panel = nullptr;
};

TEST_F(PanelTest, EachButtonSwitchesItsFeatureAndShowsItsState) {
    OndixMonPanel& p = Open();
    ScreenFeatureController& c = *controller;
    OndixCursor* cursor = c.pointerHighlight;
    OndixLargerText* text = c.largerText;
    OndixMagnifier* lens = c.magnifier;
    struct Case {
        const char* what;
        wxBitmapToggleButton* button;
        bool value;
        const char* key;
        int stored;
        std::function<bool()> running;
    };
    // The order matters: each "on" case is followed by its "off" case, so the next feature starts
    // with the others off. The lens and the full screen share the key "/Magnifier/mode" and are
    // told apart by the magnifier's type, 0 for the lens and 1 for the full screen.
    const Case cases[] = {
        {"highlight on", p.highlightButton, true, "/Highlight/mode", 1, [&] { return cursor->IsHighlightShown(); }},
        {"highlight off", p.highlightButton, false, "/Highlight/mode", 0, [&] { return !cursor->IsHighlightShown(); }},
        {"larger text on", p.largerTextButton, true, "/Text/mode", 1, [&] { return text->running.load(); }},
        {"larger text off", p.largerTextButton, false, "/Text/mode", 0, [&] { return !text->running; }},
        {"lens on", p.lensButton, true, "/Magnifier/mode", 1, [&] { return lens->IsActive() && lens->type == 0; }},
        {"lens off", p.lensButton, false, "/Magnifier/mode", 0, [&] { return !lens->IsActive(); }},
        {"full screen on", p.fullScreenButton, true, "/Magnifier/mode", 1,
         [&] { return lens->IsActive() && lens->type == 1; }},
        {"full screen off", p.fullScreenButton, false, "/Magnifier/mode", 0, [&] { return !lens->IsActive(); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        Press(test.button, test.value);
        EXPECT_EQ(StoredOr(test.key, -1), test.stored);
        // The stored value is checked right after the press, but the feature itself may start or
        // stop a little later, so its state is polled.
        EXPECT_TRUE(PumpUntil(test.running));
        EXPECT_EQ(test.button->GetValue(), test.value);
    }
    EXPECT_EQ(p.highlightButton->GetLabelText(), Label("하이라이트", false));
    EXPECT_EQ(p.lensButton->GetLabelText(), Label("돋보기", false));
    EXPECT_TRUE(env.events.IndicatorStates().empty());  // the panel shows no indicator

    // No speech engine here: voice cannot stay on, and the button says so after the refresh.
    Press(p.voiceButton, true);
    EXPECT_FALSE(c.voiceOn);
    EXPECT_FALSE(p.voiceButton->GetValue());
    EXPECT_EQ(p.voiceButton->GetLabelText(), Label("음성", false));
    // The fixed English text proves that the catalog was really used. Label() goes through the
    // same translation, so it would match even if both sides stayed untranslated.
    EXPECT_EQ(p.voiceButton->GetLabelText(), "Voice off");
}

TEST_F(PanelTest, MagnifierAndLargerTextExcludeEachOther) {
    OndixMonPanel& p = Open();
    ScreenFeatureController& c = *controller;
    OndixMagnifier* lens = c.magnifier;

    Press(p.largerTextButton, true);
    ASSERT_TRUE(c.largerTextOn);
    Press(p.lensButton, true);  // larger text goes off before the lens starts
    EXPECT_FALSE(c.largerTextOn);
    // Not polled: by the time Press() returns, larger text must have stopped running, not merely
    // have its flag cleared.
    EXPECT_FALSE(c.largerText.load()->running);
    EXPECT_EQ(StoredOr("/Text/mode", -1), 0);
    EXPECT_EQ(StoredOr("/Magnifier/type", -1), 0);
    EXPECT_FALSE(p.largerTextButton->GetValue());
    EXPECT_EQ(p.largerTextButton->GetLabelText(), Label("큰글자", false));
    EXPECT_TRUE(p.lensButton->GetValue());
    EXPECT_EQ(p.lensButton->GetLabelText(), Label("돋보기", true));

    // Full screen while the lens runs: the magnifier changes type, the lens button shows off.
    Press(p.fullScreenButton, true);
    EXPECT_TRUE(PumpUntil([&] { return lens->IsActive() && lens->type == 1; }));
    EXPECT_FALSE(p.lensButton->GetValue());
    EXPECT_TRUE(p.fullScreenButton->GetValue());
    EXPECT_FALSE(largertexttest::SaveScreenshot(&p, "panel-full-screen-en").empty());

    // Larger text again switches the magnifier off.
    Press(p.largerTextButton, true);
    EXPECT_FALSE(c.magnifierOn);
    EXPECT_FALSE(p.fullScreenButton->GetValue());
    EXPECT_EQ(StoredOr("/Magnifier/mode", -1), 0);

    // An unknown magnifier type shows neither magnifier button on.
    env.Store("/Magnifier/type", 2);
    // The flag is set directly instead of through a button, since no button leads to type 2.
    // RefreshState() then has to work from the stored type and this flag alone.
    c.magnifierOn = true;
    p.RefreshState();
    EXPECT_FALSE(p.lensButton->GetValue());
    EXPECT_FALSE(p.fullScreenButton->GetValue());
}

TEST_F(PanelTest, HighlightRefreshesTheLensFilterOnlyForALens) {
    OndixMonPanel& p = Open();
    OndixMagnifier* lens = controller->magnifier;
    Press(p.lensButton, true);
    ASSERT_TRUE(PumpUntil([&] { return lens->IsActive(); }));
    // Starting the lens may set the filter list too. Clearing the record once it is active leaves
    // only the calls that the highlight causes.
    env.magnification->clearCalls();
    Press(p.highlightButton, true);
    EXPECT_TRUE(PumpUntil([&] { return env.magnification->count("setLensFilterList") > 0; }));

    // The highlight goes off first so that the later press is a real change from off to on, this
    // time with the magnifier in full screen.
    Press(p.highlightButton, false);
    Press(p.fullScreenButton, true);
    ASSERT_TRUE(PumpUntil([&] { return lens->IsActive() && lens->type == 1; }));
    env.magnification->clearCalls();
    Press(p.highlightButton, true);
    Pump();
    EXPECT_EQ(env.magnification->count("setLensFilterList"), 0u);
    // Shows that the highlight did come on, so the count of zero above means the filter was left
    // alone and not that the press did nothing.
    EXPECT_TRUE(controller->pointerHighlight.load()->IsHighlightShown());
}

TEST_F(PanelTest, RefreshWaitsForTheFirstShow) {
    // Repeats the start of Open() without its Show() and RefreshState(), because the state before
    // the first show is what is tested here.
    controller = ScreenFeatureController::GetInstance();
    ASSERT_TRUE(PumpUntil([&] { return env.events.Has(CONDUCTOR_EVT_REFRESH_SCREEN_PANEL); }));
    OndixMonPanel* hidden = OndixMonPanel::GetInstance();
    EXPECT_EQ(OndixMonPanel::GetInstance(), hidden);  // one panel
    // Only the controller's flag changes, with no button press, so the button can turn on only
    // through a refresh.
    controller->highlightOn = true;
    hidden->RefreshState();
    EXPECT_FALSE(hidden->highlightButton->GetValue());
    panel = hidden;
    hidden->Show();
    ASSERT_TRUE(PumpUntil([&] { return hidden->shownOnce; }));
    hidden->RefreshState();
    EXPECT_TRUE(hidden->highlightButton->GetValue());
    EXPECT_EQ(hidden->highlightButton->GetLabelText(), "Highlight on");
}

TEST_F(PanelTest, PinSizeFloorCloseAndKeyboardOrder) {
    OndixMonPanel& p = Open();
    EXPECT_EQ(p.GetSize(), wxSize(660, 210));
    EXPECT_EQ(p.GetTitle(), Translated("스크린"));

    Press(p.topmostButton, true);
    EXPECT_TRUE(p.HasFlag(wxSTAY_ON_TOP));
    Press(p.topmostButton, false);
    EXPECT_FALSE(p.HasFlag(wxSTAY_ON_TOP));

    // The panel may take the small size for a moment before it returns to the floor, so the size
    // is polled instead of read at once.
    p.SetSize(300, 100);
    EXPECT_TRUE(PumpUntil([&] { return p.GetSize() == wxSize(660, 210); }));
    p.SetSize(800, 300);  // larger is fine
    EXPECT_TRUE(PumpUntil([&] { return p.GetSize() == wxSize(800, 300); }));

    // The close button only hides the panel.
    wxCommandEvent click(wxEVT_BUTTON, p.closeButton->GetId());
    click.SetEventObject(p.closeButton);
    p.closeButton->ProcessWindowEvent(click);
    EXPECT_TRUE(PumpUntil([&] { return !p.IsShown(); }));
    // The same object must still exist after closing: hiding keeps the panel for the next show.
    EXPECT_EQ(OndixMonPanel::GetExisting(), &p);

    // Keyboard order: the title bar first, then the five switches from left to right.
    wxWindowList order;
    // The panel's first child holds the controls, and the order of its children is the Tab order.
    // Controls that take no keyboard focus are left out, but a child wxPanel is kept in any case
    // so that the title bar counts.
    for (wxWindow* child : p.GetChildren().front()->GetChildren())
        if (child->CanAcceptFocusFromKeyboard() || dynamic_cast<wxPanel*>(child)) order.push_back(child);
    const std::vector<wxWindow*> expected = {p.titleBar, p.highlightButton, p.largerTextButton, p.lensButton,
                                             p.fullScreenButton, p.voiceButton};
    // Must be an ASSERT: the loop below indexes both lists by the expected length.
    ASSERT_EQ(order.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(order[i], expected[i]) << i;
}

// Each language's catalog names its own variant of every feature button's images, and the panel
// shows them, and its title bar's, at half their stored size.
TEST_F(PanelTest, ImagesOfEachLanguageAtHalfSize) {
    const char* const ids[] = {
        "fn_screen_highlight",  "fn_screen_highlight_focused",  "fn_screen_highlight_pressed",
        "fn_screen_text",       "fn_screen_text_focused",       "fn_screen_text_pressed",
        "fn_screen_lens",       "fn_screen_lens_focused",       "fn_screen_lens_pressed",
        "fn_screen_fullscreen", "fn_screen_fullscreen_focused", "fn_screen_fullscreen_pressed",
        "fn_screen_voice",      "fn_screen_voice_focused",      "fn_screen_voice_pressed"};
    // Collects the names over all languages. With 4 languages and 15 ids the set must end with 60
    // entries; one image shared by two ids or two languages would make it smaller.
    std::set<wxString> names;
    // Each round replaces the catalog of the round before, so the last language in the list is the
    // one the panel below is built with.
    for (const std::string language : {"en", "es", "ko", "vi"}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(largertexttest::UseCatalog(language));
        const wxString suffix = "_" + wxString(language).Upper();
        for (const char* id : ids) {
            const wxString name = ImageNameFromCatalog(id);
            // Both sides are in upper case, so the case used in the catalog does not matter: for
            // "ko" the name must end in "_KO".
            EXPECT_TRUE(name.Upper().EndsWith(suffix)) << id << " -> " << name;
            EXPECT_EQ(LoadResourceImage(name).GetSize(), wxSize(224, 240)) << id << " -> " << name;
            names.insert(name.Upper());
        }
    }
    EXPECT_EQ(names.size(), 4 * std::size(ids));

    OndixMonPanel& p = Open();  // in Vietnamese
    for (wxBitmapToggleButton* button :
         {p.highlightButton, p.largerTextButton, p.lensButton, p.fullScreenButton, p.voiceButton}) {
        // Half of the stored 224 x 240. The normal, pressed and focused bitmaps are set
        // separately, so each is checked.
        EXPECT_EQ(button->GetBitmap().GetSize(), wxSize(112, 120));
        EXPECT_EQ(button->GetBitmapPressed().GetSize(), wxSize(112, 120));
        EXPECT_EQ(button->GetBitmapFocus().GetSize(), wxSize(112, 120));
    }
    EXPECT_EQ(p.topmostButton->GetBitmapPressed().GetSize(), wxSize(48, 48));
    EXPECT_EQ(p.minimiseButton->GetBitmapFocus().GetSize(), wxSize(48, 48));
    EXPECT_EQ(p.closeButton->GetBitmap().GetSize(), wxSize(48, 48));
    EXPECT_EQ(p.logo->GetBitmap().GetSize(), wxSize(165, 48));
}

// The mean colour of a control's area in a screenshot of the panel.
wxColour MeanIn(const wxImage& shot, wxWindow* panel, wxWindow* part) {
    // Turns screen coordinates into picture coordinates, whose origin is the panel's top-left
    // corner: with the panel at (100, 50), a part at (120, 110) starts at (20, 60). The
    // intersection keeps the pixel reads inside the picture.
    wxRect area = part->GetScreenRect();
    area.Offset(-panel->GetScreenPosition());
    area.Intersect(wxRect(shot.GetSize()));
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = area.y; y < area.GetBottom(); ++y)
        for (int x = area.x; x < area.GetRight(); ++x, ++n) {
            r += shot.GetRed(x, y);
            g += shot.GetGreen(x, y);
            b += shot.GetBlue(x, y);
        }
    // An area wholly outside the picture has no pixels; it gives an invalid colour instead of a
    // division by zero.
    return n ? wxColour(r / n, g / n, b / n) : wxColour();
}

// Compares each channel by itself, limits included: with a tolerance of 8, reds of 100 and 108 are
// near, while 100 and 109 are not, whatever the other channels say.
bool Near(const wxColour& a, const wxColour& b, int tolerance) {
    return std::abs(a.Red() - b.Red()) <= tolerance && std::abs(a.Green() - b.Green()) <= tolerance &&
           std::abs(a.Blue() - b.Blue()) <= tolerance;
}

// The screenshot shows the panel as the buttons say: its size, a switched-on button drawn apart
// from its switched-off twin, and a button in the same state as another drawn alike.
void ExpectPictureShowsStates(OndixMonPanel& p, const std::string& path, wxWindow* on, wxWindow* otherOn,
                              wxWindow* off) {
    // An ASSERT here ends only this helper, not the test that called it. It keeps the later steps
    // from working on a picture that was not taken or not loaded.
    ASSERT_FALSE(path.empty());
    wxImage shot;
    ASSERT_TRUE(shot.LoadFile(path, wxBITMAP_TYPE_PNG)) << path;
    EXPECT_EQ(shot.GetSize(), p.GetScreenRect().GetSize());
    // On and off must differ by more than 8 in at least one channel of their mean colours. The
    // limit of 40 for two switched-on buttons is wider because each button has a picture of its
    // own.
    EXPECT_FALSE(Near(MeanIn(shot, &p, on), MeanIn(shot, &p, off), 8)) << "on and off look different";
    // A caller with only one button switched on passes null and skips this comparison.
    if (otherOn) {
        EXPECT_TRUE(Near(MeanIn(shot, &p, on), MeanIn(shot, &p, otherOn), 40)) << "two on buttons look alike";
    }
}

TEST_F(PanelTest, ScreenshotInEnglish) {
    OndixMonPanel& p = Open();
    Press(p.highlightButton, true);
    // Highlight and larger text can be on together, which gives the two switched-on buttons to
    // compare; the lens would have switched larger text off.
    Press(p.largerTextButton, true);
    ExpectPictureShowsStates(p, largertexttest::SaveScreenshot(&p, "panel-en"), p.highlightButton,
                             p.largerTextButton, p.voiceButton);
}

TEST_F(PanelTest, ScreenshotInKorean) {
    // Replaces the English catalog from SetUp() before Open() creates the panel, so the buttons
    // get their Korean images and labels from the start.
    largertexttest::UseCatalog("ko");
    OndixMonPanel& p = Open();
    Press(p.voiceButton, true);  // no speech engine here: voice stays off
    EXPECT_EQ(p.voiceButton->GetLabelText(), wxString::FromUTF8("음성 끔"));
    Press(p.highlightButton, true);
    // Voice has just been shown to stay off, so its button serves as the switched-off one in the
    // picture.
    ExpectPictureShowsStates(p, largertexttest::SaveScreenshot(&p, "panel-ko"), p.highlightButton, nullptr,
                             p.voiceButton);
}

}  // namespace

// The pages of the live features: what each control stores and what reaches the running feature
// through the controller, and that loading a page writes nothing.
#include <optional>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobox.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>

#include "features/controller/ScreenFeatureController.h"
#include "features/highlight/OndixCaret.h"
#include "features/highlight/OndixCursor.h"
#include "settings/ColourChoice.h"
#include "settings/SettingsPageList.h"
#include "settings/pages/OndixHighlightPage.h"
#include "settings/pages/OndixShortcutPage.h"
#include "settings_test_env.h"
#include "shell/config/ConfigKeys.h"
#include "shell/config/ConfigStore.h"

using namespace settingstest;

namespace {

// Reads the key back with `absent` as the fallback. With the default "", a key that was never
// written and a key holding an empty text look the same to the caller.
wxString StoredText(const char* key, const char* absent = "") {
    wxString value;
    ReadConfigString(key, value, absent);
    return value;
}

// The slider moved to `value` as a thumb drag reports it.
void DragSlider(wxSlider* slider, int value) {
    // wxSlider raises no scroll event for a value set by code, so the event is built by hand. The
    // value goes in first so that the control and the event agree when the handler runs.
    // ProcessEvent is synchronous, which lets the tests check the store right after the call.
    slider->SetValue(value);
    wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, slider->GetId(), value, wxHORIZONTAL);
    event.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(event);
}

// Text typed into a spin control's field (before the control commits it).
void TypeIntoSpin(wxSpinCtrl* spin, const wxString& text) {
    // The typed text travels only in the event. The control's own value is not touched, so the
    // test sees what the page makes of the raw string, such as "300" in a field that ends at 200.
    wxCommandEvent event(wxEVT_TEXT, spin->GetId());
    event.SetEventObject(spin);
    event.SetString(text);
    spin->GetEventHandler()->ProcessEvent(event);
}

}  // namespace

TEST(ShortcutPage, BoxesStoreTheirFlagsAndTheHookSeesThemFirst) {
    SettingsEnv env("ko");
    env.Start();
    env.ShowWindow();
    // 13 is 1 + 4 + 8: Caps Lock is bit 1, Insert bit 2 and keypad Insert bit 4. The first and
    // third boxes therefore start ticked and the second does not.
    WriteConfigLong("/Mon/key", 13);  // 8 is no key the page shows
    env.SelectPage(kShortcutPage);
    auto* page = env.PageAt<OndixShortcutPage>(kShortcutPage);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(Controller(), nullptr);
    EXPECT_TRUE(page->capsLockCheck->GetValue());
    EXPECT_FALSE(page->insertCheck->GetValue());
    EXPECT_TRUE(page->keypadInsertCheck->GetValue());
    // Defaults of the absent action keys: 1 and 3.
    EXPECT_TRUE(page->showTextAgainCheck->GetValue());
    // An absent control-key action counts as 3, which is hide text (1) plus stop speech (2), so
    // both boxes start ticked.
    EXPECT_TRUE(page->hideTextCheck->GetValue());
    EXPECT_TRUE(page->stopSpeechCheck->GetValue());

    struct Case {
        wxCheckBox* box;
        bool value;
        const char* key;
        long stored;
        // The controller's field that must hold the same bit set as the store. It is compared
        // straight after the click, with no waiting for it to change.
        std::atomic<std::uint32_t>* live;
    };
    ScreenFeatureController* c = Controller();
    // The rows run in order and build on each other, so moving one changes the expected sums. The
    // key flags go 1+4, then 7, 5, 4 and 0. The first tick already gives 7 and not 15, because the
    // stored 8 is dropped. The control-key action starts at 3 and goes to 2, 0 and 1.
    const Case cases[] = {
        {page->insertCheck, true, "/Mon/key", 7, &c->programKey},
        {page->insertCheck, false, "/Mon/key", 5, &c->programKey},
        {page->capsLockCheck, false, "/Mon/key", 4, &c->programKey},
        {page->keypadInsertCheck, false, "/Mon/key", 0, &c->programKey},  // every key unticked stays so
        {page->showTextAgainCheck, false, "/Mon/ondixKeyAction", 0, &c->programKeyAction},
        {page->showTextAgainCheck, true, "/Mon/ondixKeyAction", 1, &c->programKeyAction},
        {page->hideTextCheck, false, "/Mon/controlKeyAction", 2, &c->controlKeyAction},
        {page->stopSpeechCheck, false, "/Mon/controlKeyAction", 0, &c->controlKeyAction},
        {page->hideTextCheck, true, "/Mon/controlKeyAction", 1, &c->controlKeyAction},
    };
    for (const Case& k : cases) {
        SetCheck(k.box, k.value);
        EXPECT_EQ(Stored(k.key), k.stored) << k.key << " " << k.box->GetLabel();
        EXPECT_EQ(k.live->load(), static_cast<std::uint32_t>(k.stored)) << k.key;
    }
}

TEST(FeaturePages, LoadingWritesNothing) {
    SettingsEnv env("ko");
    env.Start();
    env.ShowWindow();
    WriteConfigLong("/Mon/key", 13);
    WriteConfigLong("/Highlight/caretShape", 7);
    WriteConfigLong("/Highlight/cursorOpacity", 95);
    WriteConfigLong("/Highlight/cursorSize", 20);
    WriteConfigString("/Highlight/caretColor", "not a colour");
    // Taken after the odd values are stored, so a load that wrote back what it shows, such as 90
    // for the stored 95, would make the later comparison fail.
    const std::string before = env.Setting(env.userIni());
    for (int page : {kShortcutPage, kHighlightPage}) {
        env.SelectPage(page);
        // Loaded twice more on top of the selection, because filling controls that already hold
        // values must not write either.
        env.Window()->Page(page)->LoadSettings();
        env.Window()->Page(page)->LoadSettings();
    }
    EXPECT_EQ(env.Setting(env.userIni()), before);
    // Out-of-range values are shown clamped.
    auto* highlight = env.PageAt<OndixHighlightPage>(kHighlightPage);
    // Shape 7 is shown as the last choice, 3. Opacity 95 comes down to 90 and size 20 goes up to
    // 50, while the store keeps the original numbers.
    EXPECT_EQ(highlight->caretShapeRadio->GetSelection(), 3);
    EXPECT_EQ(highlight->pointerOpacitySlider->GetValue(), 90);
    EXPECT_EQ(highlight->pointerSizeSpin->GetValue(), 50);
}

// Each step changes a control, checks the store at once, then pumps events until the highlight
// window has taken the value. The result of PumpUntil is ignored on purpose: after a timeout the
// EXPECT that follows reports the value actually found.
TEST(HighlightPage, ControlsStoreAndReachTheLiveHighlights) {
    SettingsEnv env("ko");
    env.Start();
    env.ShowWindow();
    env.SelectPage(kHighlightPage);
    auto* page = env.PageAt<OndixHighlightPage>(kHighlightPage);
    ASSERT_NE(page, nullptr);
    OndixCursor* pointer = Controller()->pointerHighlight.load();
    OndixCaret* caret = Controller()->caretHighlight.load();
    ASSERT_NE(pointer, nullptr);
    ASSERT_NE(caret, nullptr);

    // Opacity: the alpha of the live colour; the colour key keeps its text.
    WriteConfigString("/Highlight/cursorColor", "#12AB34");
    // Read back as text, so that the later comparison also notices a mere reformatting of the
    // colour.
    const wxString colourText = StoredText("/Highlight/cursorColor");
    // Alpha is opacity * 255 / 100 with the fraction cut off: 10 gives 25.5 and so 25, 50 gives
    // 127, 90 gives 229.
    for (auto [opacity, alpha] : {std::pair{10, 25}, {50, 127}, {90, 229}}) {
        DragSlider(page->pointerOpacitySlider, opacity);
        EXPECT_EQ(Stored("/Highlight/cursorOpacity"), opacity);
        PumpUntil([&] { return pointer->colour.Alpha() == alpha; });
        EXPECT_EQ(pointer->colour.Alpha(), alpha) << opacity;
        // The test put #12AB34 only in the store, so a live red of 0x12 shows that an opacity
        // change also picks up the stored colour.
        EXPECT_EQ(pointer->colour.Red(), 0x12);
        EXPECT_EQ(StoredText("/Highlight/cursorColor"), colourText);
    }
    DragSlider(page->caretOpacitySlider, 30);
    EXPECT_EQ(Stored("/Highlight/caretOpacity"), 30);
    PumpUntil([&] { return caret->colour.Alpha() == 76; });
    EXPECT_EQ(caret->colour.Alpha(), 76);

    // Spin controls: arrow steps, and typed values clamped to the control's range.
    struct SpinCase {
        wxSpinCtrl* spin;
        const char* typed;  // nullptr: an arrow step to `value`
        int value;
        const char* key;
        // The common type of both highlights, which lets one table cover pointer and caret.
        OndixPointer* window;
        bool size;
    };
    // `value` is the result after clamping: "300" ends at 200, "5" is raised to 10 and "31" drops
    // to 30, while "75" is in range and stays.
    const SpinCase spins[] = {
        {page->pointerSizeSpin, nullptr, 120, "/Highlight/cursorSize", pointer, true},
        {page->pointerSizeSpin, "300", 200, "/Highlight/cursorSize", pointer, true},
        {page->pointerWidthSpin, "5", 10, "/Highlight/cursorWidth", pointer, false},
        {page->pointerWidthSpin, nullptr, 25, "/Highlight/cursorWidth", pointer, false},
        {page->caretSizeSpin, "75", 75, "/Highlight/caretSize", caret, true},
        {page->caretWidthSpin, "31", 30, "/Highlight/caretWidth", caret, false},
    };
    for (const SpinCase& s : spins) {
        if (s.typed)
            TypeIntoSpin(s.spin, s.typed);
        else
            StepSpin(s.spin, s.value);
        EXPECT_EQ(Stored(s.key), s.value) << s.key << " " << (s.typed ? s.typed : "step");
        // A lambda, so that every poll reads the field afresh; `size` selects the shape's size or
        // its line width.
        auto live = [&] { return s.size ? s.window->shapeSize : s.window->lineWidth; };
        PumpUntil([&] { return live() == s.value; });
        EXPECT_EQ(live(), s.value) << s.key;
    }

    // Shapes: the caret becomes a heart at once.
    ChooseRadio(page->caretShapeRadio, 2);
    // The radio box's index is stored as it is, and the live shape uses the same number.
    EXPECT_EQ(Stored("/Highlight/caretShape"), 2);
    PumpUntil([&] { return caret->shape == 2; });
    EXPECT_EQ(caret->shape, 2);
    ChooseRadio(page->pointerShapeRadio, 1);
    EXPECT_EQ(Stored("/Highlight/cursorShape"), 1);
    PumpUntil([&] { return pointer->shape == 1; });
    EXPECT_EQ(pointer->shape, 1);
}

TEST(HighlightPage, ColourDialogConfirmedStoresAndUsesTheSlidersOpacity) {
    SettingsEnv env("ko");
    env.Start();
    env.ShowWindow();
    env.SelectPage(kHighlightPage);
    auto* page = env.PageAt<OndixHighlightPage>(kHighlightPage);
    OndixCursor* pointer = Controller()->pointerHighlight.load();
    ASSERT_NE(pointer, nullptr);

    // The slider shows 30 while 70 is stored: the live alpha follows the slider.
    WriteConfigLong("/Highlight/cursorOpacity", 70);
    // Setting the slider by code raises no event, so the store stays at 70 and the two values
    // really differ when the colour is chosen.
    page->pointerOpacitySlider->SetValue(30);
    wxColour offered;
    {
        // Stands in for the modal dialog and records the colour the page offers. The block keeps
        // it in place for this one click only.
        ScopedColourChooser chooser([&](wxWindow*, const wxColour& initial) {
            offered = initial;
            return std::optional<wxColour>(wxColour(0x20, 0x40, 0x60));
        });
        Click(page->pointerColourButton);
    }
    EXPECT_EQ(offered, wxColour(0xff, 0xff, 0x00));  // the stored (default) colour
    // Compared in upper case so that the case of the hex digits does not matter.
    EXPECT_EQ(StoredText("/Highlight/cursorColor").Upper(), "#204060");
    PumpUntil([&] { return pointer->colour.Red() == 0x20; });
    // 30 * 255 / 100 is 76.5, cut to 76. The stored 70 would have given 178, so the alpha tells
    // which source was used.
    EXPECT_EQ(pointer->colour, wxColour(0x20, 0x40, 0x60, 76));
    // The reload shows the store again.
    EXPECT_EQ(page->pointerOpacitySlider->GetValue(), 70);

    // Cancelled: nothing stored, nothing applied.
    {
        // An empty optional is how the chooser reports a cancelled dialog.
        ScopedColourChooser chooser([](wxWindow*, const wxColour&) { return std::optional<wxColour>(); });
        Click(page->caretColourButton);
    }
    // This test never writes the caret colour, so the fallback "" means that the cancelled dialog
    // left the key absent.
    EXPECT_EQ(StoredText("/Highlight/caretColor"), "");
}

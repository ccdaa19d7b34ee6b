// What the live pages' changes do to the running features, seen from outside: a program key
// unticked on the Shortcut page no longer acts at the next key through the hooks; on the real X11
// back ends the pointer highlight and the lens show their new colour, size, width and shape on the
// screen, and the larger-text window moves above the point; the colour dialog that loses
// activation ends as confirmed.
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/colordlg.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/timer.h>

#include "features/controller/ScreenFeatureController.h"
#include "features/highlight/HighlightShapes.h"
#include "features/highlight/OndixCursor.h"
#include "features/input/HookActionQueue.h"
#include "features/input/HotKeyEngine.h"
#include "features/largertext/OndixLargerText.h"
#include "key_script.h"
#include "platform/fake/fake_input_hooks.h"
#include "platform/real/x11/x11_services.h"
#include "platform/screen/input_hooks.h"
#include "platform/screen/magnification.h"
#include "platform/screen/screen.h"
#include "platform/screen/windows.h"
#include "platform/core/timer_queue.h"
#include "screen_test_support.h"
#include "settings/ColourChoice.h"
#include "settings/SettingsPageList.h"
#include "settings/pages/OndixHighlightPage.h"
#include "settings/pages/OndixMagnifierPage.h"
#include "settings/pages/OndixShortcutPage.h"
#include "settings/pages/OndixTextPage.h"
#include "settings_test_env.h"
#include "shell/config/ConfigStore.h"

using namespace settingstest;
using platform::Rect;
using screentest::CaptureScreen;
using screentest::PixelAt;
using screentest::SameColour;

namespace {

const wxColour kWhite(255, 255, 255);

// The real X11 windows, screen, capture and timer queues in place of the fakes, before start-up.
void UseRealScreen() {
    platform::setWindows(platform::makeX11Windows());
    platform::setScreen(platform::makeX11Screen());
    platform::setScreenCapture(platform::makeX11ScreenCapture());
    platform::setTimerQueues(platform::makeThreadTimerQueues());
}

Rect ScreenRectOf(platform::WindowHandle handle) {
    Rect rect;
    platform::windows()->windowRect(handle, rect);
    return rect;
}

std::string Describe(const Rect& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

// The smallest rectangle of `area` holding every pixel of `colour`; empty when there is none.
Rect BoundsOfColour(const platform::BgraImage& image, const Rect& area, const wxColour& colour) {
    Rect bounds{area.right, area.bottom, area.left, area.top};
    bool any = false;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            if (!SameColour(PixelAt(image, x, y), colour, 8)) continue;
            any = true;
            bounds.left = std::min(bounds.left, x);
            bounds.top = std::min(bounds.top, y);
            bounds.right = std::max(bounds.right, x + 1);
            bounds.bottom = std::max(bounds.bottom, y + 1);
        }
    return any ? bounds : Rect{};
}

// Pixels of `colour` from (x, y) on, one step (dx, dy) at a time.
int RunOfColour(const platform::BgraImage& image, int x, int y, int dx, int dy, const wxColour& colour) {
    int run = 0;
    while (SameColour(PixelAt(image, x + run * dx, y + run * dy), colour, 8)) ++run;
    return run;
}

// Where the screen inside the highlight window differs from the outline it should show: without a
// compositing manager every fully covered pixel of the outline shows in `colour`, every pixel the
// outline leaves untouched shows the white below (the anti-aliased edge is not judged). Empty
// when none does.
std::string OutlineMismatch(const platform::BgraImage& screen, const Rect& window, const wxColour& colour, int size,
                            int width, int shape) {
    const wxImage expected = RenderHighlight(wxColour(colour.Red(), colour.Green(), colour.Blue(), 255), size, width,
                                             shape, wxSize(window.width(), window.height()));
    int bad = 0, covered = 0;
    std::string first;
    for (int y = 0; y < expected.GetHeight(); ++y)
        for (int x = 0; x < expected.GetWidth(); ++x) {
            const int alpha = expected.GetAlpha(x, y);
            if (alpha != 0 && alpha != 255) continue;
            covered += alpha == 255;
            const wxColour pixel = PixelAt(screen, window.left + x, window.top + y);
            if (SameColour(pixel, alpha == 255 ? colour : kWhite, 8)) continue;
            if (bad++ == 0)
                first = "at " + std::to_string(x) + "," + std::to_string(y) + " " + pixel.GetAsString(wxC2S_HTML_SYNTAX).ToStdString();
        }
    if (covered == 0) return "the expected outline is empty";
    return bad ? std::to_string(bad) + " pixels differ, first " + first : std::string();
}

// The dialogs shown modally, as the toolkit opens them (its own and the platform's).
class ModalDialogWatch : public wxModalDialogHook {
public:
    ModalDialogWatch() { Register(); }
    ~ModalDialogWatch() override { Unregister(); }
    wxDialog* shown = nullptr;

protected:
    int Enter(wxDialog* dialog) override {
        shown = dialog;
        return wxID_NONE;
    }
    void Exit(wxDialog*) override { shown = nullptr; }
};

// Runs `open` (which shows a modal dialog and returns when it ends) and, while the dialog is up,
// moves the input focus to it and then to `elsewhere`, as a click on another window does. When
// the dialog is still up `patience` after losing the focus, it is cancelled; `ended` says which.
// Shows the settings window and waits until it has the input focus (its activation arrives late).
void ShowFocused(SettingsEnv& env) {
    env.ShowWindow();
    const platform::WindowHandle handle = platform::windows()->handleOfToolkitWindow(env.Window()->GetHandle());
    platform::windows()->activate(handle);
    EXPECT_TRUE(PumpUntil([&] { return platform::windows()->foregroundWindow() == handle; }));
    Pump();
}

struct FocusLossRun {
    bool focused = false;    // the dialog had the input focus
    bool leftOpen = false;   // still up after losing it: cancelled by the run
};
FocusLossRun LoseFocusWhileOpen(const std::function<void()>& open, wxWindow* elsewhere,
                                std::chrono::milliseconds patience = std::chrono::seconds(5)) {
    auto x11 = platform::makeX11Windows();
    ModalDialogWatch watch;
    FocusLossRun run;
    enum { Waiting, Focusing, Leaving } state = Waiting;
    platform::WindowHandle dialogHandle = 0;
    auto deadline = std::chrono::steady_clock::now();
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxDialog* dialog = watch.shown;
        if (!dialog) return;
        const auto now = std::chrono::steady_clock::now();
        switch (state) {
            case Waiting:
                dialogHandle = x11->handleOfToolkitWindow(dialog->GetHandle());
                if (!dialogHandle) return;
                x11->activate(dialogHandle);
                state = Focusing;
                deadline = now + std::chrono::seconds(10);
                return;
            case Focusing:
                if (x11->foregroundWindow() == dialogHandle) {
                    run.focused = true;
                    x11->activate(x11->handleOfToolkitWindow(elsewhere->GetHandle()));
                    state = Leaving;
                    deadline = now + patience;
                } else if (now > deadline) {
                    dialog->EndModal(wxID_CANCEL);
                } else {
                    x11->activate(dialogHandle);
                }
                return;
            case Leaving:
                if (now > deadline) {
                    run.leftOpen = true;
                    dialog->EndModal(wxID_CANCEL);
                }
                return;
        }
    });
    poll.Start(50);
    open();
    poll.Stop();
    return run;
}

}  // namespace

// ---- shortcut keys through the hooks ------------------------------------------------------------

TEST(ShortcutPage, AnUntickedProgramKeyNoLongerActsAtTheNextKey) {
    SettingsEnv env("ko");
    env.Start();
    env.ShowWindow();
    env.SelectPage(kShortcutPage);
    auto* page = env.PageAt<OndixShortcutPage>(kShortcutPage);
    ASSERT_NE(page, nullptr);
    auto hooks = std::dynamic_pointer_cast<platform::FakeInputHooks>(platform::inputHooks());
    ASSERT_NE(hooks, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return hooks->keyboardHookCount() == 1; }));

    std::uint32_t clock = 1000;
    auto type = [&](const std::string& script) {
        std::string fates;
        for (const platform::KeyboardEvent& e : hookstest::KeyEvents(script, clock)) {
            if (!fates.empty()) fates += " ";
            fates += hooks->feedKey(e) == platform::HookResult::Swallow ? "S" : "P";
            clock = e.time;
        }
        clock += 1000;  // no double press across scripts
        EXPECT_TRUE(KeyboardHookActions().WaitIdle(std::chrono::seconds(10)));
        Pump();
        return fates;
    };
    auto heldKeys = [&] {
        std::string keys;
        for (const platform::PhysicalKey& k : hooks->holdKeys())
            keys += std::to_string(k.scanCode) + (k.extended ? "e " : " ");
        return keys;
    };
    auto keysOf = [](std::uint32_t bits) {
        std::string keys;
        for (const platform::PhysicalKey& k : HotKeyEngine::ProgramKeys(bits))
            keys += std::to_string(k.scanCode) + (k.extended ? "e " : " ");
        return keys;
    };

    // The program key and Shift switch the highlights: /Highlight/mode flips each time a program key acts.
    struct Step {
        wxCheckBox* box;  // ticked or unticked first (null: none)
        bool tick;
        std::uint32_t programKeys;  // what the page holds
        const char* keys;
        const char* fates;
        int highlightMode;
    };
    const Step steps[] = {
        {nullptr, false, 3, "Caps+ Shift+ Shift- Caps-", "S S P P", 1},
        {page->capsLockCheck, false, 2, "Caps+ Shift+ Shift- Caps-", "P P P P", 1},  // no longer acts
        {nullptr, false, 2, "Ins+ Shift+ Shift- Ins-", "S S P P", 0},                  // the other one still does
        {page->insertCheck, false, 0, "Ins+ Shift+ Shift- Ins-", "P P P P", 0},
        {nullptr, false, 0, "Caps+ Shift+ Shift- Caps-", "P P P P", 0},
        {page->keypadInsertCheck, true, 4, "PadIns+ Shift+ Shift- PadIns-", "S S P P", 1},
        {page->capsLockCheck, true, 5, "Caps+ Shift+ Shift- Caps-", "S S P P", 0},  // ticked again: acts
        {nullptr, false, 5, "Ins+ Shift+ Shift- Ins-", "P P P P", 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.keys) + " after " + (s.box ? s.box->GetLabel().ToStdString() : "nothing"));
        if (s.box) {
            SetCheck(s.box, s.tick);
            EXPECT_EQ(Stored("/Mon/key"), static_cast<std::int32_t>(s.programKeys));
        }
        EXPECT_EQ(type(s.keys), s.fates);
        EXPECT_EQ(Stored("/Highlight/mode"), s.highlightMode);
        // The keys held from the other programs follow at the next key.
        EXPECT_EQ(heldKeys(), keysOf(s.programKeys));
    }
}

// ---- the real screen ----------------------------------------------------------------------------

TEST(HighlightPage, ThePointerHighlightShowsItsNewColourSizeAndShape) {
    UseRealScreen();
    SettingsEnv env("ko");
    env.Start({"--noupdate"});
    env.SelectPage(kHighlightPage);
    auto* page = env.PageAt<OndixHighlightPage>(kHighlightPage);
    ASSERT_NE(page, nullptr);
    wxFrame* background = screentest::ShowPlainWindow(kWhite, {0, 0, 1280, 800});
    ASSERT_TRUE(PumpUntil([] { return SameColour(PixelAt(CaptureScreen(), 300, 300), kWhite); }));
    platform::screen()->setCursorPosition({640, 400});
    OndixCursor* pointer = Controller()->pointerHighlight.load();
    ASSERT_NE(pointer, nullptr);
    Controller()->highlightOn = true;
    Controller()->HighlightOn(false, false);
    const Rect around{520, 280, 760, 520};  // the 240 x 240 window centred on the pointer
    ASSERT_TRUE(PumpUntil([&] { return ScreenRectOf(pointer->NativeHandle()) == around; }))
        << Describe(ScreenRectOf(pointer->NativeHandle()));

    const wxColour yellow(255, 255, 0), red(0xE0, 0x10, 0x10);
    struct Step {
        const char* what;
        std::function<void()> change;
        wxColour colour;
        int size, width, shape;
    };
    const Step steps[] = {
        {"default", [] {}, yellow, 50, 10, 0},
        {"colour", [&] {
             ScopedColourChooser chooser([&](wxWindow*, const wxColour&) { return std::optional<wxColour>(red); });
             Click(page->pointerColourButton);
         }, red, 50, 10, 0},
        {"size", [&] { StepSpin(page->pointerSizeSpin, 150); }, red, 150, 10, 0},
        {"width", [&] { StepSpin(page->pointerWidthSpin, 25); }, red, 150, 25, 0},
        {"star", [&] { ChooseRadio(page->pointerShapeRadio, 1); }, red, 150, 25, kShapeStar},
        {"heart", [&] { ChooseRadio(page->pointerShapeRadio, 2); }, red, 150, 25, kShapeHeart},
        {"rounded-square", [&] { ChooseRadio(page->pointerShapeRadio, 3); }, red, 150, 25, kShapeRoundedSquare},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        platform::BgraImage screen;
        std::string diff;
        const bool shown = PumpUntil([&] {
            screen = CaptureScreen();
            diff = OutlineMismatch(screen, ScreenRectOf(pointer->NativeHandle()), s.colour, s.size, s.width, s.shape);
            return diff.empty();
        });
        screentest::SaveScreenshot(screen, std::string("settings-pointer-") + s.what);
        EXPECT_TRUE(shown) << diff;
    }
    Controller()->highlightOn = false;
    Controller()->HighlightOff(false);
    background->Destroy();
}

TEST(MagnifierPage, TheLensShowsItsNewBorderAndShape) {
    UseRealScreen();
    platform::setMagnification(platform::makeX11Magnification());
    SettingsEnv env("ko");
    env.Start({"--noupdate"});
    env.SelectPage(kMagnifierPage);
    auto* page = env.PageAt<OndixMagnifierPage>(kMagnifierPage);
    ASSERT_NE(page, nullptr);
    wxFrame* background = screentest::ShowPlainWindow(kWhite, {0, 0, 1280, 800});
    ASSERT_TRUE(PumpUntil([] { return SameColour(PixelAt(CaptureScreen(), 300, 300), kWhite); }));
    const platform::Point pointer{640, 400};
    platform::screen()->setCursorPosition(pointer);
    Controller()->magnifierOn = true;
    Controller()->MagnifierOn(0, false, false);

    const wxColour blue(0x00, 0x9f, 0xe3), magenta(0xff, 0x00, 0xff);
    struct Step {
        const char* what;
        std::function<void()> change;
        wxColour colour;
        int width;
        bool ellipse;
    };
    const Step steps[] = {
        {"default", [] {}, blue, 3, false},
        {"colour", [&] {
             ScopedColourChooser chooser([&](wxWindow*, const wxColour&) { return std::optional<wxColour>(magenta); });
             Click(page->borderColourButton);
         }, magenta, 3, false},
        {"width", [&] { StepSpin(page->borderWidthSpin, 12); }, magenta, 12, false},
        {"ellipse", [&] { ChooseRadio(page->lensShapeRadio, 1); }, magenta, 12, true},
        {"rounded-rectangle", [&] { ChooseRadio(page->lensShapeRadio, 0); }, magenta, 12, false},
    };
    const Rect screenArea{0, 0, 1280, 800};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        platform::BgraImage screen;
        std::string seen;
        const bool shown = PumpUntil([&] {
            screen = CaptureScreen();
            const Rect ring = BoundsOfColour(screen, screenArea, s.colour);
            if (ring.isEmpty()) {
                seen = "no pixel of the border colour";
                return false;
            }
            const int midX = (ring.left + ring.right) / 2, midY = (ring.top + ring.bottom) / 2;
            // The border's thickness across each side, at the middle of the side.
            const int left = RunOfColour(screen, ring.left, midY, 1, 0, s.colour);
            const int right = RunOfColour(screen, ring.right - 1, midY, -1, 0, s.colour);
            const int top = RunOfColour(screen, midX, ring.top, 0, 1, s.colour);
            const int bottom = RunOfColour(screen, midX, ring.bottom - 1, 0, -1, s.colour);
            // A fifth in from the left, on the top edge: border on a rounded rectangle, outside an ellipse.
            const bool cornerBorder =
                SameColour(PixelAt(screen, ring.left + ring.width() / 5, ring.top + s.width / 2), s.colour, 8);
            seen = "ring " + Describe(ring) + " sides " + std::to_string(left) + " " + std::to_string(right) + " " +
                   std::to_string(top) + " " + std::to_string(bottom) + (cornerBorder ? " square top" : " round top");
            auto near = [](int a, int b) { return std::abs(a - b) <= 1; };
            return std::abs(midX - pointer.x) <= 2 && std::abs(midY - pointer.y) <= 2 && near(left, s.width) &&
                   near(right, s.width) && near(top, s.width) && near(bottom, s.width) && cornerBorder != s.ellipse;
        });
        screentest::SaveScreenshot(screen, std::string("settings-lens-") + s.what);
        EXPECT_TRUE(shown) << seen;
    }
    Controller()->magnifierOn = false;
    Controller()->MagnifierOff(false);
    background->Destroy();
}

TEST(TextPage, AboveShowsTheLargerTextWindowAboveThePoint) {
    UseRealScreen();
    SettingsEnv env("ko");
    env.Start({"--noupdate"});
    env.SelectPage(kTextPage);
    auto* page = env.PageAt<OndixTextPage>(kTextPage);
    ASSERT_NE(page, nullptr);
    SetCheck(page->autoHideCheck, false);  // the window stays up while the test looks
    const platform::Point point{640, 400};
    platform::screen()->setCursorPosition(point);
    OndixLargerText* window = Controller()->largerText.load();
    ASSERT_NE(window, nullptr);
    Controller()->largerTextOn = true;
    Controller()->LargerTextOn(false, false);

    // The window keeps 70 pixels from the point, centred across it.
    for (int position : {1, 0, 1}) {
        SCOPED_TRACE(position == 1 ? "위" : "아래");
        ChooseRadio(page->textPositionRadio, position);
        EXPECT_EQ(Stored("/Text/position"), position);
        Controller()->ShowLargerText(L"큰 글자", 0, -1, L"", true, false);
        Rect rect;
        const bool placed = PumpUntil([&] {
            const platform::WindowHandle handle = platform::windows()->handleOfToolkitWindow(window->GetHandle());
            if (!window->IsWindowShown() || !handle || !platform::windows()->windowRect(handle, rect)) return false;
            const bool across = std::abs((rect.left + rect.right) / 2 - point.x) <= 1;
            return across && (position == 1 ? rect.bottom == point.y - 70 : rect.top == point.y + 70);
        });
        EXPECT_TRUE(placed) << Describe(rect);
    }
    Controller()->largerTextOn = false;
    Controller()->LargerTextOff(false);
}

// ---- the colour dialog and the focus ------------------------------------------------------------

// A dialog of ours that the rule is given: losing the input focus to another window ends it with OK.
TEST(ColourDialog, ADialogThatLosesTheFocusEndsAsConfirmed) {
    UseRealScreen();
    SettingsEnv env("ko");
    env.Start({"--noupdate"});
    ShowFocused(env);
    wxDialog dialog(env.Window(), wxID_ANY, "dialog");
    dialog.SetSizer(new wxBoxSizer(wxVERTICAL));
    dialog.GetSizer()->Add(new wxButton(&dialog, wxID_OK), 0, wxALL, 20);
    dialog.Fit();
    ConfirmOnDeactivation(&dialog);
    int result = wxID_NONE;
    const FocusLossRun run = LoseFocusWhileOpen([&] { result = dialog.ShowModal(); }, env.Window());
    EXPECT_TRUE(run.focused);
    EXPECT_FALSE(run.leftOpen);
    EXPECT_EQ(result, wxID_OK);
}

// The toolkit's colour dialog, opened by the Highlight page: when it loses the focus it ends, and
// the colour it shows is stored as confirmed.
TEST(ColourDialog, TheHighlightPagesDialogThatLosesTheFocusStoresItsColour) {
    UseRealScreen();
    SettingsEnv env("ko");
    env.Start({"--noupdate"});
    ShowFocused(env);
    env.SelectPage(kHighlightPage);
    auto* page = env.PageAt<OndixHighlightPage>(kHighlightPage);
    ASSERT_NE(page, nullptr);
    const FocusLossRun run = LoseFocusWhileOpen([&] { Click(page->caretColourButton); }, env.Window());
    EXPECT_TRUE(run.focused);
    EXPECT_FALSE(run.leftOpen) << "the dialog did not end when it lost the focus";
    wxString stored;
    ReadConfigString("/Highlight/caretColor", stored, "");
    EXPECT_EQ(stored.Upper(), "#009FE3");  // the colour it opened on, absent from the file before
}

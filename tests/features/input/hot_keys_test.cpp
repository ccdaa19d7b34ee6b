// The hot-keys end to end inside the program: keys fed through the (fake) keyboard hook reach the
// controller's hook thread, and their work shows in the features, the settings file, the thread
// events and the foreground window. Each test runs in a process of its own.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "features/highlight/OndixCaret.h"
#include "features/highlight/OndixCursor.h"
#include "features/largertext/OndixLargerText.h"
#include "features/magnifier/OndixMagnifier.h"
#include "hooks_fixture.h"
#include "shell/config/ConfigStore.h"
#include "shell/app/ThreadEvents.h"

using featurestest::PumpUntil;
using hookstest::HooksTest;
using platform::FakeWindows;
using platform::Rect;
using platform::WindowState;

namespace {

std::vector<int> EventIds(const featurestest::RecordingEventTarget& target) {
    std::vector<int> ids;
    for (const auto& e : target.Events()) ids.push_back(e.id);
    return ids;
}

std::wstring LargerTextContent(OndixLargerText* text) {
    platform::CriticalSectionLock guard(largerTextContentLock);
    return text->text;
}

TEST_F(HooksTest, FeatureKeysSwitchPersistAndShowTheIndicator) {
    ScreenFeatureController& c = Start();
    OndixMagnifier* lens = c.magnifier;
    OndixCursor* cursor = c.pointerHighlight;
    struct Step {
        const char* keys;
        std::vector<std::pair<const char*, int>> stored;
        std::vector<int> indicator;
    };
    const Step steps[] = {
        {"Caps+ T+ T- Caps-", {{"/Text/mode", 1}}, {2}},
        {"Caps+ L+ L- Caps-", {{"/Magnifier/mode", 1}, {"/Magnifier/type", 0}, {"/Text/mode", 0}}, {4}},
        {"Caps+ F+ F- Caps-", {{"/Magnifier/mode", 1}, {"/Magnifier/type", 1}}, {6}},
        {"Caps+ Esc+ Esc- Caps-", {{"/Magnifier/mode", 0}}, {7}},
        {"Caps+ T+ Caps- T-", {{"/Text/mode", 1}}, {2}},  // released after the program key
        {"Caps+ Esc+ Esc- Caps-", {{"/Text/mode", 0}}, {3}},
        {"Caps+ Shift+ Shift- Caps-", {{"/Highlight/mode", 1}}, {0}},
        {"Caps+ Shift+ Shift- Caps-", {{"/Highlight/mode", 0}}, {1}},
        // Without OndixHelper there is no speech engine: voice cannot come on and nothing is stored.
        {"Caps+ V+ V- Caps-", {{"/Reader/mode", -1}}, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.keys);
        env.events.Clear();
        EXPECT_EQ(Type(step.keys), "S S P P");
        for (const auto& [key, value] : step.stored) EXPECT_EQ(StoredOr(key, -1), value) << key;
        EXPECT_EQ(env.events.IndicatorStates(), step.indicator);
        EXPECT_TRUE(env.events.Has(CONDUCTOR_EVT_REFRESH_SCREEN_PANEL));
    }
    EXPECT_FALSE(c.voiceOn);
    EXPECT_FALSE(c.magnifierOn);
    EXPECT_FALSE(c.largerTextOn);
    EXPECT_TRUE(PumpUntil([&] { return !lens->IsActive() && !cursor->IsHighlightShown(); }));

    // Keys without the program key reach the other programs and switch nothing.
    env.events.Clear();
    EXPECT_EQ(Type("T+ T- F+ F- Shift+ Shift-"), "P P P P P P");
    EXPECT_TRUE(env.events.Events().empty());
}

TEST_F(HooksTest, WindowKeysQueueTheirThreadEvents) {
    Start();
    EXPECT_EQ(Type("Ins+ F1+ F1- F2+ F2- F3+ F3- F4+ F4- F5+ F5- F10+ F10- Ins-"), "S S P S P S P S P S P S P P");
    EXPECT_EQ(EventIds(env.events),
              (std::vector<int>{CONDUCTOR_EVT_TOGGLE_SCREEN_PANEL, CONDUCTOR_EVT_TOGGLE_SETTINGS,
                                CONDUCTOR_EVT_TOGGLE_DASHBOARD, CONDUCTOR_EVT_QUIT, CONDUCTOR_EVT_TOGGLE_CAMERA,
                                CONDUCTOR_EVT_SHOW_TRAY_MENU}));
}

// On the sign-in desktop the keys that would open the dashboard, the camera, the tray menu or
// quit do nothing, and are still kept from the other programs.
TEST_F(HooksTest, SignInDesktopKeepsOnlyThePanelAndSettingsKeys) {
    logonDesktopMode = true;
    Start();
    EXPECT_EQ(Type("Caps+ F3+ F3- F4+ F4- F5+ F5- F10+ F10- F1+ F1- F2+ F2- Caps-"), "S S P S P S P S P S P S P P");
    EXPECT_EQ(EventIds(env.events),
              (std::vector<int>{CONDUCTOR_EVT_TOGGLE_SCREEN_PANEL, CONDUCTOR_EVT_TOGGLE_SETTINGS}));
}

// Ctrl silences reading while it is held; its release lets reading go on again. Alone (while the
// reader runs) it also hides the larger text; with the program key held it does not.
TEST_F(HooksTest, ControlSilencesReadingWhileHeld) {
    ScreenFeatureController& c = Start();
    ASSERT_TRUE(PumpUntil([&] { return c.ReaderTimersExist(); }));
    c.largerTextOn = true;
    c.LargerTextOn(false, false);
    OndixLargerText* text = c.largerText;
    text->ShowWindow();
    ASSERT_TRUE(PumpUntil([&] { return text->IsShown(); }));

    Type("Caps+ Ctrl+");
    EXPECT_TRUE(c.readingSuspended);
    Type("Ctrl- Caps-");
    EXPECT_FALSE(c.readingSuspended);
    EXPECT_TRUE(text->IsWindowShown());

    EXPECT_EQ(Type("RCtrl+"), "P");
    EXPECT_TRUE(c.readingSuspended);
    EXPECT_TRUE(PumpUntil([&] { return !text->IsShown(); }));
    EXPECT_EQ(Type("RCtrl-"), "P");
    EXPECT_FALSE(c.readingSuspended);
}

TEST_F(HooksTest, ProgramKeyHighlightsPointerAndCaretWhileHeld) {
    ScreenFeatureController& c = Start();
    OndixCursor* cursor = c.pointerHighlight;
    OndixCaret* caret = c.caretHighlight;

    Type("Caps+");
    EXPECT_TRUE(cursor->IsHighlightShown());
    EXPECT_TRUE(caret->IsHighlightShown());
    Type("Caps-");
    EXPECT_FALSE(cursor->IsHighlightShown());
    EXPECT_FALSE(caret->IsHighlightShown());
    EXPECT_FALSE(c.caretShownByProgramKey);

    // With the highlight switched on, the release leaves it on.
    Type("Caps+ Shift+ Shift- Caps-");
    ASSERT_TRUE(c.highlightOn);
    EXPECT_TRUE(cursor->IsHighlightShown());
    Type("Caps+ Shift+ Shift- Caps-");

    // Without a pointer position nothing is highlighted by the key; Tab then shows the caret until
    // Tab itself goes up, whenever the program key does.
    env.screen->setCursorUnreadable(true);
    EXPECT_EQ(Type("Caps+ Tab+ Caps-"), "S S P");
    EXPECT_FALSE(cursor->IsHighlightShown());
    EXPECT_TRUE(caret->IsHighlightShown());
    EXPECT_TRUE(c.caretShownByTab);
    EXPECT_EQ(Type("Tab-"), "P");
    EXPECT_FALSE(caret->IsHighlightShown());
    EXPECT_FALSE(c.caretShownByTab);
}

// A tap of the program key brings back the larger text that its auto-hide put away and keeps it
// up; a quick second press (passed on, so Caps Lock toggles) puts it away again.
TEST_F(HooksTest, ProgramKeyTapShowsTheLargerTextAgain) {
    ScreenFeatureController& c = Start();
    Type("Caps+ T+ T- Caps-");
    OndixLargerText* text = c.largerText;
    ASSERT_TRUE(text->running);
    text->HideWindow();

    EXPECT_EQ(Type("Caps+ Caps-"), "S P");
    EXPECT_TRUE(text->IsWindowShown());
    EXPECT_TRUE(text->pinned);

    text->HideWindow();
    EXPECT_EQ(Type("Caps+ Caps- Caps+ Caps-"), "S P P P");
    EXPECT_FALSE(text->IsWindowShown());

    // Another key in between is no tap; nor is a tap while /Mon/ondixKeyAction says no.
    Type("Caps+ A+ A- Caps-");
    EXPECT_FALSE(text->IsWindowShown());
    WriteConfigLong("/Mon/ondixKeyAction", 0);
    Type("Caps+ Caps-");
    EXPECT_FALSE(text->IsWindowShown());
}

TEST_F(HooksTest, StepKeysWorkTheMagnifierOrTheLargerText) {
    ScreenFeatureController& c = Start();
    OndixMagnifier* lens = c.magnifier;
    Type("Caps+ L+ L- Caps-");
    ASSERT_TRUE(PumpUntil([&] { return lens->IsActive(); }));

    Type("Caps+ C+ C- Caps-");
    EXPECT_EQ(StoredOr("/Magnifier/color", -1), 1);
    Type("Caps+ C+ C- Caps-");
    EXPECT_EQ(StoredOr("/Magnifier/color", -1), 0);
    const float factor = lens->zoomFactor;
    Type("Caps+ Plus+ Plus- Caps-");
    EXPECT_FLOAT_EQ(lens->zoomFactor, factor + 0.5f);
    Type("Caps+ PadMinus+ PadMinus- Caps-");
    EXPECT_FLOAT_EQ(lens->zoomFactor, factor);
    const std::uint32_t width = lens->lensWidth;
    Type("Caps+ Ctrl+ PadPlus+ PadPlus- Ctrl- Caps-");
    EXPECT_EQ(lens->lensWidth, width + 40);
    const std::int32_t pointer = lens->pointerOption;
    Type("Caps+ P+ P- Caps-");
    EXPECT_NE(lens->pointerOption, pointer);

    // With the magnifier off and larger text on, the same keys restyle the larger text.
    Type("Caps+ T+ T- Caps-");
    OndixLargerText* text = c.largerText;
    auto scheme = [&] {
        platform::CriticalSectionLock guard(largerTextContentLock);
        return text->colourScheme;
    };
    const std::int32_t before = scheme();
    Type("Caps+ C+ C- Caps-");
    EXPECT_NE(scheme(), before);
    EXPECT_EQ(StoredOr("/Text/color", -1), scheme());

    c.ShowLargerText(L"new content", 0, -1, std::wstring(), true, false);
    ASSERT_FALSE(text->pinned);
    Type("Caps+ PgDn+ PgDn- Caps-");
    EXPECT_TRUE(text->pinned);  // scrolled, so it stays up

    // F12 announces the time in the larger text.
    Type("Caps+ F12+ F12- Caps-");
    EXPECT_NE(LargerTextContent(text), L"new content");
    EXPECT_FALSE(LargerTextContent(text).empty());
}

TEST_F(HooksTest, ControlAndArrowsResizeTheForegroundWindow) {
    Start();
    FakeWindows& windows = *env.windows;
    struct Case {
        const char* what;
        Rect rect;
        WindowState state;
        const char* keys;
        Rect expected;  // the rectangle afterwards
    };
    const Rect normal = Rect::fromSize(100, 100, 400, 300);
    const Case cases[] = {
        {"wider", normal, WindowState::Normal, "Right+ Right-", Rect::fromSize(100, 100, 410, 300)},
        {"narrower", normal, WindowState::Normal, "Left+ Left-", Rect::fromSize(100, 100, 390, 300)},
        {"taller", normal, WindowState::Normal, "Down+ Down-", Rect::fromSize(100, 100, 400, 310)},
        {"shorter", normal, WindowState::Normal, "Up+ Up-", Rect::fromSize(100, 100, 400, 290)},
        {"twice, by the number pad", normal, WindowState::Normal, "Pad6+ Pad6+ Pad6-", Rect::fromSize(100, 100, 420, 300)},
        {"no wider than the monitor", Rect{1000, 100, 1275, 400}, WindowState::Normal, "Right+ Right-",
         Rect{1000, 100, 1280, 400}},
        {"at least one pixel", Rect::fromSize(100, 100, 400, 5), WindowState::Normal, "Up+ Up-",
         Rect::fromSize(100, 100, 400, 1)},
        {"a maximised window stays", normal, WindowState::Maximized, "Right+ Right-", normal},
        {"a minimised window stays", normal, WindowState::Minimized, "Down+ Down-", normal},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        FakeWindows::Window w;
        w.rect = test.rect;
        w.state = test.state;
        const platform::WindowHandle handle = windows.addWindow(w);
        windows.setForeground(handle);
        const std::string fates = Type(std::string("Caps+ Ctrl+ ") + test.keys + " Ctrl- Caps-");
        EXPECT_EQ(fates.substr(0, 6), "S P S ");  // the arrows are kept from the window
        FakeWindows::Window after;
        ASSERT_TRUE(windows.window(handle, after));
        EXPECT_EQ(after.rect, test.expected) << after.rect.left << "," << after.rect.top << " "
                                             << after.rect.width() << "x" << after.rect.height();
        windows.removeWindow(handle);
    }

    // Without a foreground window, or one whose rectangle cannot be read, nothing is asked for.
    auto resizes = [&] {
        int count = 0;
        for (const FakeWindows::Call& call : windows.calls()) count += call.op == "setBounds";
        return count;
    };
    windows.clearCalls();
    EXPECT_EQ(Type("Caps+ Ctrl+ Right+ Right- Ctrl- Caps-"), "S P S P P P");
    FakeWindows::Window w;
    w.rect = normal;
    const platform::WindowHandle handle = windows.addWindow(w);
    windows.setForeground(handle);
    windows.setRectUnreadable(handle, true);
    Type("Caps+ Ctrl+ Right+ Right- Ctrl- Caps-");
    EXPECT_EQ(resizes(), 0);
}

TEST_F(HooksTest, RecognitionUnderThePointerNeedsReadingFeatures) {
    ScreenFeatureController& c = Start();
    ASSERT_TRUE(PumpUntil([&] { return c.ReaderTimersExist(); }));
    EXPECT_EQ(Type("Caps+ O+ O- Caps-"), "S S P P");
    EXPECT_FALSE(c.pointerOcrRequested);
    Type("Caps+ T+ T- Caps- Caps+ O+ O- Caps-");
    EXPECT_TRUE(c.pointerOcrRequested);
}

TEST_F(HooksTest, VoiceMenuKeysDoNothingWithoutSpeech) {
    ScreenFeatureController& c = Start();
    EXPECT_EQ(Type("Caps+ V+ Right+ Right- Up+ Up- V- Caps-"), "S S S P S P P P");
    EXPECT_EQ(c.voiceMenuEntry, 0);
    EXPECT_EQ(StoredOr("/Reader/rate", -1), -1);
    EXPECT_FALSE(c.voiceOn);
}

// The hook goes with the controller: afterwards every key reaches the other programs again.
TEST_F(HooksTest, ShutDownRemovesTheHooks) {
    ScreenFeatureController& c = Start();
    // The program keys of /Mon/key (3: Caps Lock and the Insert key) hold the keyboard meanwhile.
    auto hold = env.hooks->holdKeys();
    ASSERT_EQ(hold.size(), 2u);
    EXPECT_EQ(hold[0].scanCode, 0x3Au);
    EXPECT_FALSE(hold[0].extended);
    EXPECT_EQ(hold[1].scanCode, 0x52u);
    EXPECT_TRUE(hold[1].extended);
    Type("Caps+ V+");
    c.Close();
    controller = nullptr;
    EXPECT_EQ(env.hooks->keyboardHookCount(), 0);
    EXPECT_EQ(env.hooks->mouseHookCount(), 0);
    EXPECT_TRUE(c.pressedKeys.empty());
    EXPECT_FALSE(c.programKeyDown);
    EXPECT_TRUE(env.hooks->holdKeys().empty());
    EXPECT_EQ(env.hooks->feedKey(env.hooks->key(0x3A, true)), platform::HookResult::Pass);
}

}  // namespace

// The key state machine of the hot-keys: which keys are passed on or kept from the other programs,
// and which action each key asks for, for sequences of key events.
#include <atomic>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "features/input/HotKeyEngine.h"
#include "key_script.h"

namespace {

// These names are the words used in the outcome tables, so renaming one means changing the
// expected strings too. The switch has no default label, which lets a compiler's switch warning
// point at a command added without a name.
const char* CommandName(HotKeyCommand c) {
    switch (c) {
        case HotKeyCommand::None: return "";
        case HotKeyCommand::ProgramKeyPressed: return "Pressed";
        case HotKeyCommand::ProgramKeyReleased: return "Released";
        case HotKeyCommand::ControlPressed: return "Ctrl";
        case HotKeyCommand::NextColours: return "Colours";
        case HotKeyCommand::NextPointer: return "Pointer";
        case HotKeyCommand::Enlarge: return "Enlarge";
        case HotKeyCommand::Reduce: return "Reduce";
        case HotKeyCommand::ScrollUp: return "ScrollUp";
        case HotKeyCommand::ScrollDown: return "ScrollDown";
        case HotKeyCommand::CaretByTab: return "Caret";
        case HotKeyCommand::CaretByTabEnd: return "CaretEnd";
        case HotKeyCommand::AnnounceTime: return "Time";
        case HotKeyCommand::AnnounceDate: return "Date";
        case HotKeyCommand::ResizeWidth: return "Width";
        case HotKeyCommand::ResizeHeight: return "Height";
        case HotKeyCommand::VoiceMenuSelect: return "MenuSelect";
        case HotKeyCommand::VoiceMenuChange: return "MenuChange";
        case HotKeyCommand::ToggleHighlight: return "Highlight";
        case HotKeyCommand::SwitchOff: return "Off";
        case HotKeyCommand::FullScreen: return "FullScreen";
        case HotKeyCommand::Lens: return "Lens";
        case HotKeyCommand::LargerText: return "LargerText";
        case HotKeyCommand::ToggleVoice: return "Voice";
        case HotKeyCommand::RecognizeUnderPointer: return "Ocr";
        case HotKeyCommand::ScreenPanel: return "Panel";
        case HotKeyCommand::Settings: return "Settings";
        case HotKeyCommand::Dashboard: return "Dashboard";
        case HotKeyCommand::Quit: return "Quit";
        case HotKeyCommand::Camera: return "Camera";
        case HotKeyCommand::TrayMenu: return "TrayMenu";
    }
    // Reached only by a value that has no case above; no expected outcome contains a question
    // mark, so the comparison fails.
    return "?";
}

// One outcome as text: S (kept from the other programs) or P (passed on), then the action, a '*'
// for its flag and its value in brackets: "S", "P.Released*", "S.Width(-10)", "P.Event*(6)".
std::string Describe(const HotKeyOutcome& o) {
    std::ostringstream out;
    out << (o.result == platform::HookResult::Swallow ? "S" : "P");
    if (o.action.command != HotKeyCommand::None) {
        out << "." << CommandName(o.action.command);
        // What the star says depends on the command: on Pressed a double press, on Released that
        // another key went down during the hold, on Ctrl that the program key was held, on Enlarge
        // and Reduce that Ctrl was held.
        if (o.action.flag) out << "*";
        if (o.action.value != 0) out << "(" << o.action.value << ")";
    }
    return out.str();
}

// Drives one engine and keeps between calls the held Ctrl, the engine's state and the three
// objects it shares. Event times do not carry over, as each Type starts again at startTime. Where
// the gap between two presses matters, put both in one script or pass a later startTime.
class Keyboard {
public:
    explicit Keyboard(std::uint32_t programKeyBits) : bits_(programKeyBits) {}

    // Feeds the script's keys (Ctrl counts as held between its press and release) and returns
    // the outcomes, separated by blanks.
    std::string Type(const std::string& script, std::uint32_t startTime = 1000) {
        std::string result;
        for (const platform::KeyboardEvent& e : hookstest::KeyEvents(script, startTime)) {
            // Updated before Handle, so the press of Ctrl is already judged with Ctrl held and its
            // release with Ctrl up.
            if (e.vkCode == platform::VK_CONTROL) control_ = e.isDown();
            if (!result.empty()) result += " ";
            result += Describe(engine.Handle(e, bits_, control_));
        }
        return result;
    }

    // The engine is built on these three and changes them as keys come in; the tests read them
    // from here. They stand before the engine because members are initialised in declaration order
    // and destroyed in reverse, so they exist for as long as it does.
    std::set<std::uint32_t> pressedKeys;
    std::atomic<bool> programKeyDown{false};
    std::atomic<bool> readingSuspended{false};
    HotKeyEngine engine{pressedKeys, programKeyDown, readingSuspended};

private:
    // A sum of bits: 1 is Caps Lock, 2 Insert and 4 the number pad's Ins. With 3 = 1 + 2 either of
    // the first two works; with 0 no key does.
    std::uint32_t bits_;
    bool control_ = false;
};

// One row of the table. A press or release in keys has its outcome at the same place in outcomes,
// while a ~ entry only moves the time and has none: "Caps+ Caps- ~280 Caps+ Caps-" is five entries
// with four outcomes.
struct Sequence {
    const char* what;
    std::uint32_t programKeyBits;
    const char* keys;
    const char* outcomes;
};

TEST(HotKeyEngine, KeySequences) {
    // V acts on its release, when it is known whether an arrow has used it. In "Caps+ V+ Right+
    // Right- Right+ Right- V- Caps-" the press of V is held back without an action, both presses
    // of Right give MenuSelect(1), and the release of V is then a bare P instead of P.Voice. With
    // Ctrl held the arrow resizes instead, V counts as unused and its release still toggles voice.
    const Sequence sequences[] = {
        // The program key itself.
        {"a tap keeps Caps Lock from toggling", 1, "Caps+ Caps-", "S.Pressed P.Released"},
        {"a second press within 300 ms of the release is passed on", 1, "Caps+ Caps- ~280 Caps+ Caps-",
         "S.Pressed P.Released P.Pressed* P.Released"},
        {"a second press later than 300 ms is a new tap", 1, "Caps+ Caps- ~300 Caps+ Caps-",
         "S.Pressed P.Released S.Pressed P.Released"},
        {"the release of a double press disarms it", 1, "Caps+ Caps- Caps+ Caps- Caps+ Caps-",
         "S.Pressed P.Released P.Pressed* P.Released S.Pressed P.Released"},
        {"auto-repeat counts as single presses; the double press counts from the release", 1,
         "Caps+ Caps+ Caps+ Caps- Caps+ Caps-", "S.Pressed S.Pressed S.Pressed P.Released P.Pressed* P.Released"},
        {"/Mon/key 3: Caps Lock and Insert, not the number pad's Ins", 3,
         "Ins+ T+ T- Ins- PadIns+ PadIns- ~400 Caps+ Caps-", "S.Pressed S P.LargerText P.Released* P P S.Pressed P.Released"},
        {"/Mon/key 4: only the number pad's Ins", 4, "Ins+ Ins- Caps+ Caps- PadIns+ PadIns-",
         "P P P P S.Pressed P.Released"},
        {"/Mon/key 0: no program key", 0, "Caps+ T+ T- Caps-", "P P P P"},

        // Keys with the program key held: kept back, with their release action.
        {"T released before the program key", 1, "Caps+ T+ T- Caps-", "S.Pressed S P.LargerText P.Released*"},
        {"T released after the program key", 1, "Caps+ T+ Caps- T-", "S.Pressed S P.Released* P.LargerText"},
        {"a key pressed before the program key has no action", 1, "Shift+ Caps+ Shift- Caps-",
         "P S.Pressed P P.Released"},
        {"feature keys", 1, "Caps+ Shift+ Shift- Esc+ Esc- F+ F- L+ L- O+ O- RShift+ RShift- Caps-",
         "S.Pressed S P.Highlight S P.Off S P.FullScreen S P.Lens S P.Ocr S P.Highlight P.Released*"},
        {"window keys", 1, "Caps+ F1+ F1- F2+ F2- F3+ F3- F4+ F4- F5+ F5- F10+ F10- Caps-",
         "S.Pressed S P.Panel S P.Settings S P.Dashboard S P.Quit S P.Camera S P.TrayMenu P.Released*"},
        {"step keys act on their press", 1,
         "Caps+ C+ C- P+ P- Plus+ Plus- PadPlus+ PadPlus- Minus+ Minus- PadMinus+ PadMinus- PgUp+ PgUp- PgDn+ PgDn- Caps-",
         "S.Pressed S.Colours P S.Pointer P S.Enlarge P S.Enlarge P S.Reduce P S.Reduce P S.ScrollUp P S.ScrollDown P "
         "P.Released*"},
        {"held step keys repeat", 1, "Caps+ Plus+ Plus+ Plus- Caps-", "S.Pressed S.Enlarge S.Enlarge P P.Released*"},
        {"+ and - with Ctrl", 1, "Caps+ Ctrl+ Plus+ Plus- Minus+ Minus- Ctrl- Caps-",
         "S.Pressed P.Ctrl* S.Enlarge* P S.Reduce* P P P.Released*"},
        {"Tab shows the caret until its release", 1, "Caps+ Tab+ Tab- Caps-", "S.Pressed S.Caret P.CaretEnd P.Released*"},
        {"keys the hot-keys do not use are passed on", 1, "Caps+ A+ A- Caps-", "S.Pressed P P P.Released*"},
        {"without the program key everything is passed on", 1, "T+ T- F1+ F1- Shift+ Shift- Left+ Left-",
         "P P P P P P P P"},

        // F12: time, a second press within 700 ms the date, held down nothing more.
        {"F12", 1, "Caps+ F12+ F12+ F12- F12+ F12- ~800 F12+ F12- Caps-",
         "S.Pressed S.Time S P S.Date P S.Time P P.Released*"},
        {"F12 pressed again later than 700 ms", 1, "Caps+ F12+ F12- ~700 F12+ F12- Caps-",
         "S.Pressed S.Time P S.Time P P.Released*"},

        // Arrows: Ctrl resizes the foreground window, V held works the voice menu.
        {"Ctrl and the arrows", 1, "Caps+ Ctrl+ Right+ Right- Left+ Left- Down+ Down- Up+ Up- Ctrl- Caps-",
         "S.Pressed P.Ctrl* S.Width(10) P S.Width(-10) P S.Height(10) P S.Height(-10) P P P.Released*"},
        {"number pad as arrows with Ctrl", 1, "Caps+ RCtrl+ Pad6+ Pad6- Pad4+ Pad4- Pad2+ Pad2- Pad8+ Pad8- RCtrl- Caps-",
         "S.Pressed P.Ctrl* S.Width(10) P S.Width(-10) P S.Height(10) P S.Height(-10) P P P.Released*"},
        {"number pad after Num Lock", 1, "NumLock+ NumLock- Caps+ Pad9+ Pad9- Pad3+ Pad3- Caps-",
         "P P S.Pressed S.ScrollUp P S.ScrollDown P P.Released*"},
        {"arrows alone are kept back and do nothing", 1, "Caps+ Left+ Left- Up+ Up- Caps-", "S.Pressed S P S P P.Released*"},
        {"V, Right, Right works the menu and does not toggle voice", 1,
         "Caps+ V+ Right+ Right- Right+ Right- V- Caps-",
         "S.Pressed S S.MenuSelect(1) P S.MenuSelect(1) P P P.Released*"},
        {"V with Left, Up and Down", 1, "Caps+ V+ Left+ Left- Up+ Up- Down+ Down- V- Caps-",
         "S.Pressed S S.MenuSelect(-1) P S.MenuChange(1) P S.MenuChange(-1) P P P.Released*"},
        {"V alone toggles voice", 1, "Caps+ V+ V- Caps-", "S.Pressed S P.Voice P.Released*"},
        {"the menu's use ends with V's release", 1, "Caps+ V+ Up+ Up- V- V+ V- Caps-",
         "S.Pressed S S.MenuChange(1) P P S P.Voice P.Released*"},
        {"Ctrl wins over V", 1, "Caps+ V+ Ctrl+ Right+ Right- Ctrl- V- Caps-",
         "S.Pressed S P.Ctrl* S.Width(10) P P P.Voice P.Released*"},

        // Ctrl alone.
        {"Ctrl alone", 1, "Ctrl+ Ctrl+ Ctrl-", "P.Ctrl P.Ctrl P"},
        {"F10 and Alt combinations come as system keys", 1, "Caps+ Alt+ T+ T- Alt- Caps-",
         "S.Pressed P S P.LargerText P P.Released*"},
    };
    for (const Sequence& s : sequences) {
        // A new keyboard for each row, so that no held key or earlier press time leaks into the
        // next one and rows can be added or moved freely.
        Keyboard keyboard(s.programKeyBits);
        EXPECT_EQ(keyboard.Type(s.keys), s.outcomes) << s.what << ": " << s.keys;
    }
}

// The start time lies 16 ms before the 32-bit clock wraps to 0, so the script runs across the
// wrap. A release at 0xFFFFFFF0 and a press 100 ms later, at 84, still differ by 100 in unsigned
// 32-bit arithmetic, which is within the 300 ms of a double press. Comparing the two times by size
// would put the press before the release.
TEST(HotKeyEngine, DoublePressAcrossTheClockWrap) {
    Keyboard keyboard(1);
    EXPECT_EQ(keyboard.Type("Caps+ Caps- ~100 Caps+ Caps-", 0xFFFFFFF0u), "S.Pressed P.Released P.Pressed* P.Released");
}

// One keyboard goes through all the steps, so each step relies on which keys the one before it
// left held.
TEST(HotKeyEngine, SharedStateFollowsTheKeys) {
    Keyboard keyboard(2);
    keyboard.Type("Ins+ V+ F12+");
    EXPECT_TRUE(keyboard.programKeyDown);
    // Insert is not in the set: the program key has its own flag, and the set holds the keys
    // pressed along with it.
    EXPECT_EQ(keyboard.pressedKeys, (std::set<std::uint32_t>{'V', platform::VK_F12}));

    // The program key goes first: the keys stay pressed until their own release.
    keyboard.Type("Ins-");
    EXPECT_FALSE(keyboard.programKeyDown);
    EXPECT_EQ(keyboard.pressedKeys.size(), 2u);
    keyboard.Type("V- F12-");
    EXPECT_TRUE(keyboard.pressedKeys.empty());

    // Ctrl silences reading while it is held, with or without the program key, either Ctrl key.
    for (const char* ctrl : {"Ctrl", "RCtrl"}) {
        SCOPED_TRACE(ctrl);
        keyboard.Type(std::string(ctrl) + "+");
        EXPECT_TRUE(keyboard.readingSuspended);
        keyboard.Type(std::string(ctrl) + "-");
        EXPECT_FALSE(keyboard.readingSuspended);
        // Here the program key goes up first while Ctrl stays down, and reading has to remain
        // suspended until Ctrl's own release.
        keyboard.Type("Ins+ " + std::string(ctrl) + "+ Ins-");
        EXPECT_TRUE(keyboard.readingSuspended);
        keyboard.Type(std::string(ctrl) + "-");
        EXPECT_FALSE(keyboard.readingSuspended);
    }
    // The loop also pressed Ctrl under the program key; nothing of that may stay in the set.
    EXPECT_TRUE(keyboard.pressedKeys.empty());
}

}  // namespace

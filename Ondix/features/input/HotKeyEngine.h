// The hot-key engine's key state machine: for each key event it decides at once whether the event
// goes on to the other programs and which hot-key action (if any) the event asks for. It does no
// work of its own: the actions are run afterwards, in the order of the keys, away from the hook
// (HotKeyActions), so that nothing slow or blocking runs while the keyboard waits for the hook.
//
// Keys are known by the virtual key their scan code maps to (number-pad keys act as navigation
// keys whatever the Num Lock state) and, for Insert, by the extended flag. One key, the program
// key, acts as a modifier; keys pressed while it is held are remembered until their release, and
// their release action runs even when the program key went up first.
//
// Runs on the keyboard-hook thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <vector>

#include "platform/screen/input_hooks.h"

// /Mon/key bits: which keys act as the program key.
constexpr std::uint32_t PROGRAM_KEY_CAPS_LOCK = 1;
constexpr std::uint32_t PROGRAM_KEY_INSERT = 2;      // the Insert key (extended)
constexpr std::uint32_t PROGRAM_KEY_PAD_INSERT = 4;  // the number pad's 0/Ins key

enum class HotKeyCommand : std::uint8_t {
    None,
    ProgramKeyPressed,     // flag: the second press of a quick double press
    ProgramKeyReleased,    // flag: another key went down while the program key was held
    ControlPressed,        // flag: the program key was held
    NextColours,           // C
    NextPointer,           // P
    Enlarge,               // + keys; flag: with Ctrl
    Reduce,                // - keys; flag: with Ctrl
    ScrollUp,              // Page Up
    ScrollDown,            // Page Down
    CaretByTab,            // Tab pressed
    CaretByTabEnd,         // Tab released
    AnnounceTime,          // F12
    AnnounceDate,          // F12 twice within 700 ms
    ResizeWidth,           // Ctrl + Left/Right; value: -10 or +10 pixels
    ResizeHeight,          // Ctrl + Up/Down; value: -10 or +10 pixels
    VoiceMenuSelect,       // V held + Left/Right; value: -1 or +1
    VoiceMenuChange,       // V held + Up/Down; value: +1 or -1
    ToggleHighlight,       // Shift released
    SwitchOff,             // Esc released: magnifier and larger text off
    FullScreen,            // F released
    Lens,                  // L released
    LargerText,            // T released
    ToggleVoice,           // V released without using the voice menu
    RecognizeUnderPointer, // O released
    ScreenPanel,           // F1 released
    Settings,              // F2 released
    Dashboard,             // F3 released
    Quit,                  // F4 released
    Camera,                // F5 released
    TrayMenu,              // F10 released
};

struct HotKeyAction {
    HotKeyCommand command = HotKeyCommand::None;
    bool flag = false;
    int value = 0;
};

struct HotKeyOutcome {
    platform::HookResult result = platform::HookResult::Pass;
    HotKeyAction action;
};

class HotKeyEngine {
public:
    // The state shared with the rest of the program lives in the controller; the engine keeps it
    // up to date as the keys come (the mouse hook reads programKeyDown, the reader
    // readingSuspended).
    HotKeyEngine(std::set<std::uint32_t>& pressedKeys, std::atomic<bool>& programKeyDown,
                 std::atomic<bool>& readingSuspended);

    // One key event. `programKeyBits`: the /Mon/key bits; `controlHeld`: Ctrl is down now (this
    // event included). Throws only when memory runs out (the caller then passes the event on).
    HotKeyOutcome Handle(const platform::KeyboardEvent& event, std::uint32_t programKeyBits, bool controlHeld);

    // Whether a key is a program key under the given /Mon/key bits.
    static bool IsProgramKey(std::uint32_t vk, bool extended, std::uint32_t programKeyBits);

    // The keys that the given /Mon/key bits make program keys.
    static std::vector<platform::PhysicalKey> ProgramKeys(std::uint32_t programKeyBits);

private:
    HotKeyOutcome ProgramKeyDown(std::uint32_t time);
    HotKeyOutcome ProgramKeyUp(std::uint32_t time);
    HotKeyOutcome PressWhileProgramKey(std::uint32_t vk, bool controlHeld, std::uint32_t time);
    HotKeyOutcome Release(std::uint32_t vk);
    bool Add(std::uint32_t vk) { return pressedKeys_.insert(vk).second; }
    bool Held(std::uint32_t vk) const { return pressedKeys_.count(vk) != 0; }

    std::set<std::uint32_t>& pressedKeys_;
    std::atomic<bool>& programKeyDown_;
    std::atomic<bool>& readingSuspended_;

    bool otherKeyWhileProgramKey_ = false;
    bool tapArmed_ = false;
    std::uint32_t lastTapTime_ = 0;
    bool timeKeyArmed_ = false;
    std::uint32_t lastTimeKeyTime_ = 0;
    bool voiceMenuUsed_ = false;
};

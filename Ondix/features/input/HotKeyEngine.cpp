#include "features/input/HotKeyEngine.h"

using platform::HookResult;

namespace {

constexpr std::uint32_t kDoublePressMs = 300;   // program key: release to the next press
constexpr std::uint32_t kDateKeyMs = 700;       // F12: press to the next press
constexpr int kResizeStep = 10;                 // pixels per Ctrl + arrow

HotKeyOutcome Swallow(HotKeyCommand command = HotKeyCommand::None, bool flag = false, int value = 0) {
    return {HookResult::Swallow, {command, flag, value}};
}

HotKeyOutcome Pass(HotKeyCommand command = HotKeyCommand::None, bool flag = false, int value = 0) {
    return {HookResult::Pass, {command, flag, value}};
}

}  // namespace

HotKeyEngine::HotKeyEngine(std::set<std::uint32_t>& pressedKeys, std::atomic<bool>& programKeyDown,
                           std::atomic<bool>& readingSuspended)
    : pressedKeys_(pressedKeys), programKeyDown_(programKeyDown), readingSuspended_(readingSuspended) {}

bool HotKeyEngine::IsProgramKey(std::uint32_t vk, bool extended, std::uint32_t bits) {
    if (vk == platform::VK_CAPITAL) return (bits & PROGRAM_KEY_CAPS_LOCK) != 0;
    if (vk == platform::VK_INSERT) return (bits & (extended ? PROGRAM_KEY_INSERT : PROGRAM_KEY_PAD_INSERT)) != 0;
    return false;
}

std::vector<platform::PhysicalKey> HotKeyEngine::ProgramKeys(std::uint32_t bits) {
    constexpr std::uint32_t kCapsLockScan = 0x3A;
    constexpr std::uint32_t kInsertScan = 0x52;  // the number pad's 0/Ins without the extended flag
    std::vector<platform::PhysicalKey> keys;
    if (bits & PROGRAM_KEY_CAPS_LOCK) keys.push_back({kCapsLockScan, false});
    if (bits & PROGRAM_KEY_INSERT) keys.push_back({kInsertScan, true});
    if (bits & PROGRAM_KEY_PAD_INSERT) keys.push_back({kInsertScan, false});
    return keys;
}

HotKeyOutcome HotKeyEngine::Handle(const platform::KeyboardEvent& event, std::uint32_t programKeyBits,
                                   bool controlHeld) {
    // The scan code decides, not the event's own virtual key: the number pad then means its
    // navigation keys in both Num Lock states.
    const std::uint32_t vk = platform::mapScanCodeToVirtualKey(event.scanCode);
    const bool down = event.isDown();
    if (IsProgramKey(vk, event.extended, programKeyBits)) return down ? ProgramKeyDown(event.time) : ProgramKeyUp(event.time);
    if (!down) return Release(vk);

    const bool programKeyHeld = programKeyDown_;
    if (programKeyHeld) otherKeyWhileProgramKey_ = true;
    if (vk == platform::VK_CONTROL) {
        readingSuspended_ = true;
        return Pass(HotKeyCommand::ControlPressed, programKeyHeld);
    }
    if (!programKeyHeld) return Pass();
    return PressWhileProgramKey(vk, controlHeld, event.time);
}

HotKeyOutcome HotKeyEngine::ProgramKeyDown(std::uint32_t time) {
    programKeyDown_ = true;
    if (tapArmed_ && std::uint32_t(time - lastTapTime_) <= kDoublePressMs) {
        // The second of a quick double press keeps the key's own function (Caps Lock toggles,
        // Insert switches the typing mode).
        lastTapTime_ = time;
        return Pass(HotKeyCommand::ProgramKeyPressed, true);
    }
    lastTapTime_ = time;
    tapArmed_ = false;
    return Swallow(HotKeyCommand::ProgramKeyPressed, false);
}

HotKeyOutcome HotKeyEngine::ProgramKeyUp(std::uint32_t time) {
    programKeyDown_ = false;
    // A double press is measured from the release of the first press to the second press.
    if (tapArmed_) {
        tapArmed_ = false;
    } else if (lastTapTime_ != 0) {
        lastTapTime_ = time;
        tapArmed_ = true;
    }
    const bool otherKey = otherKeyWhileProgramKey_;
    otherKeyWhileProgramKey_ = false;
    return Pass(HotKeyCommand::ProgramKeyReleased, otherKey);
}

HotKeyOutcome HotKeyEngine::PressWhileProgramKey(std::uint32_t vk, bool controlHeld, std::uint32_t time) {
    using namespace platform;
    switch (vk) {
        case VK_F1: case VK_F2: case VK_F3: case VK_F4: case VK_F5: case VK_F10:
        case VK_SHIFT: case VK_ESCAPE:
        case 'T': case 'F': case 'L': case 'O':
            Add(vk);
            return Swallow();
        case 'V':
            Add(vk);
            voiceMenuUsed_ = false;
            return Swallow();
        case 'C':
            Add(vk);
            return Swallow(HotKeyCommand::NextColours);
        case 'P':
            Add(vk);
            return Swallow(HotKeyCommand::NextPointer);
        case VK_ADD: case VK_OEM_PLUS:
            Add(vk);
            return Swallow(HotKeyCommand::Enlarge, controlHeld);
        case VK_SUBTRACT: case VK_OEM_MINUS:
            Add(vk);
            return Swallow(HotKeyCommand::Reduce, controlHeld);
        case VK_PRIOR:
            Add(vk);
            return Swallow(HotKeyCommand::ScrollUp);
        case VK_NEXT:
            Add(vk);
            return Swallow(HotKeyCommand::ScrollDown);
        case VK_TAB:
            return Swallow(HotKeyCommand::CaretByTab);
        case VK_F12:
            // Held down, F12 repeats its press; only the first one counts until it is released.
            if (!Add(vk)) return Swallow();
            if (timeKeyArmed_ && std::uint32_t(time - lastTimeKeyTime_) <= kDateKeyMs) {
                timeKeyArmed_ = false;
                return Swallow(HotKeyCommand::AnnounceDate);
            }
            lastTimeKeyTime_ = time;
            timeKeyArmed_ = true;
            return Swallow(HotKeyCommand::AnnounceTime);
        case VK_LEFT: case VK_RIGHT: {
            const int direction = vk == VK_LEFT ? -1 : 1;
            if (controlHeld) return Swallow(HotKeyCommand::ResizeWidth, false, direction * kResizeStep);
            if (!Held('V')) return Swallow();
            voiceMenuUsed_ = true;
            return Swallow(HotKeyCommand::VoiceMenuSelect, false, direction);
        }
        case VK_UP: case VK_DOWN: {
            if (controlHeld) return Swallow(HotKeyCommand::ResizeHeight, false, vk == VK_UP ? -kResizeStep : kResizeStep);
            if (!Held('V')) return Swallow();
            voiceMenuUsed_ = true;
            return Swallow(HotKeyCommand::VoiceMenuChange, false, vk == VK_UP ? 1 : -1);
        }
        default:
            return Pass();
    }
}

HotKeyOutcome HotKeyEngine::Release(std::uint32_t vk) {
    using namespace platform;
    // Ctrl never enters the set of pressed keys, so its release must not depend on it: reading
    // is silenced exactly while Ctrl is held.
    if (vk == VK_CONTROL) {
        readingSuspended_ = false;
        return Pass();
    }
    if (vk == VK_TAB) return Pass(HotKeyCommand::CaretByTabEnd);
    if (pressedKeys_.erase(vk) == 0) return Pass();
    switch (vk) {
        case VK_SHIFT: return Pass(HotKeyCommand::ToggleHighlight);
        case VK_ESCAPE: return Pass(HotKeyCommand::SwitchOff);
        case 'F': return Pass(HotKeyCommand::FullScreen);
        case 'L': return Pass(HotKeyCommand::Lens);
        case 'T': return Pass(HotKeyCommand::LargerText);
        case 'V': {
            const bool used = voiceMenuUsed_;
            voiceMenuUsed_ = false;
            return used ? Pass() : Pass(HotKeyCommand::ToggleVoice);
        }
        case 'O': return Pass(HotKeyCommand::RecognizeUnderPointer);
        case VK_F1: return Pass(HotKeyCommand::ScreenPanel);
        case VK_F2: return Pass(HotKeyCommand::Settings);
        case VK_F3: return Pass(HotKeyCommand::Dashboard);
        case VK_F4: return Pass(HotKeyCommand::Quit);
        case VK_F5: return Pass(HotKeyCommand::Camera);
        case VK_F10: return Pass(HotKeyCommand::TrayMenu);
        default: return Pass();  // C, P, Page Up/Down, the + and - keys, F12: only removed
    }
}

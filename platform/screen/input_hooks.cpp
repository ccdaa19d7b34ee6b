#include "platform/screen/input_hooks.h"

#include <array>

#include "platform/core/backend.h"
#include "platform/fake/fake_input_hooks.h"

namespace platform {

namespace {

BackendSlot<InputHooks, FakeInputHooks>& inputHooksSlot() {
    static auto* slot = new BackendSlot<InputHooks, FakeInputHooks>;
    return *slot;
}

// Scan code (set 1, no prefix) to virtual key on a US layout, as MAPVK_VSC_TO_VK maps it.
constexpr std::array<std::uint8_t, 0x80> kScanToVk = [] {
    std::array<std::uint8_t, 0x80> t{};
    t[0x01] = VK_ESCAPE;
    const char* row1 = "1234567890";
    for (int i = 0; i < 10; ++i) t[0x02 + i] = std::uint8_t(row1[i]);
    t[0x0C] = VK_OEM_MINUS;
    t[0x0D] = VK_OEM_PLUS;
    t[0x0E] = VK_BACK;
    t[0x0F] = VK_TAB;
    const char* row2 = "QWERTYUIOP";
    for (int i = 0; i < 10; ++i) t[0x10 + i] = std::uint8_t(row2[i]);
    t[0x1A] = VK_OEM_4;
    t[0x1B] = VK_OEM_6;
    t[0x1C] = VK_RETURN;
    t[0x1D] = VK_CONTROL;
    const char* row3 = "ASDFGHJKL";
    for (int i = 0; i < 9; ++i) t[0x1E + i] = std::uint8_t(row3[i]);
    t[0x27] = VK_OEM_1;
    t[0x28] = VK_OEM_7;
    t[0x29] = VK_OEM_3;
    t[0x2A] = VK_SHIFT;
    t[0x2B] = VK_OEM_5;
    const char* row4 = "ZXCVBNM";
    for (int i = 0; i < 7; ++i) t[0x2C + i] = std::uint8_t(row4[i]);
    t[0x33] = VK_OEM_COMMA;
    t[0x34] = VK_OEM_PERIOD;
    t[0x35] = VK_OEM_2;
    t[0x36] = VK_SHIFT;
    t[0x37] = VK_MULTIPLY;
    t[0x38] = VK_MENU;
    t[0x39] = VK_SPACE;
    t[0x3A] = VK_CAPITAL;
    for (int i = 0; i < 10; ++i) t[0x3B + i] = std::uint8_t(VK_F1 + i);  // F1..F10
    t[0x45] = VK_NUMLOCK;
    t[0x46] = VK_SCROLL;
    // The number pad, by its navigation meaning.
    t[0x47] = VK_HOME;
    t[0x48] = VK_UP;
    t[0x49] = VK_PRIOR;
    t[0x4A] = VK_SUBTRACT;
    t[0x4B] = VK_LEFT;
    t[0x4C] = VK_CLEAR;
    t[0x4D] = VK_RIGHT;
    t[0x4E] = VK_ADD;
    t[0x4F] = VK_END;
    t[0x50] = VK_DOWN;
    t[0x51] = VK_NEXT;
    t[0x52] = VK_INSERT;
    t[0x53] = VK_DELETE;
    t[0x54] = VK_SNAPSHOT;
    t[0x56] = VK_OEM_102;
    t[0x57] = VK_F11;
    t[0x58] = VK_F12;
    t[0x59] = VK_CLEAR;
    t[0x5B] = VK_LWIN;
    t[0x5C] = VK_RWIN;
    t[0x5D] = VK_APPS;
    for (int i = 0; i < 11; ++i) t[0x64 + i] = std::uint8_t(VK_F1 + 12 + i);  // F13..F23
    t[0x76] = VK_F1 + 23;                                                      // F24
    return t;
}();

struct ScanKey {
    std::uint8_t scan;
    bool extended;
};

// Linux input key codes (the X11 key code minus 8) above the range where they equal the scan code.
ScanKey extendedKey(std::uint32_t code) {
    switch (code) {
        case 96: return {0x1C, true};   // number-pad Enter
        case 97: return {0x1D, true};   // right Ctrl
        case 98: return {0x35, true};   // number-pad /
        case 99: return {0x37, true};   // Print Screen
        case 100: return {0x38, true};  // right Alt
        case 102: return {0x47, true};  // Home
        case 103: return {0x48, true};  // Up
        case 104: return {0x49, true};  // Page Up
        case 105: return {0x4B, true};  // Left
        case 106: return {0x4D, true};  // Right
        case 107: return {0x4F, true};  // End
        case 108: return {0x50, true};  // Down
        case 109: return {0x51, true};  // Page Down
        case 110: return {0x52, true};  // Insert
        case 111: return {0x53, true};  // Delete
        case 117: return {0x59, false};  // number-pad =
        case 119: return {0x45, false};  // Pause (Num Lock comes as 0x45 with the extended flag)
        case 125: return {0x5B, true};  // left Windows key
        case 126: return {0x5C, true};  // right Windows key
        case 127: return {0x5D, true};  // Menu
        case 194: return {0x76, false};  // F24
        default: break;
    }
    if (code >= 183 && code <= 193) return {std::uint8_t(0x64 + (code - 183)), false};  // F13..F23
    return {0, false};
}

}  // namespace

std::shared_ptr<InputHooks> inputHooks() { return inputHooksSlot().get(); }
void setInputHooks(std::shared_ptr<InputHooks> backend) { inputHooksSlot().set(std::move(backend)); }

std::uint32_t mapScanCodeToVirtualKey(std::uint32_t scanCode) {
    return scanCode < kScanToVk.size() ? kScanToVk[scanCode] : 0;
}

bool scanCodeFromX11Keycode(std::uint32_t x11Keycode, std::uint32_t& scanCode, bool& extended) {
    if (x11Keycode < 8) return false;
    std::uint32_t code = x11Keycode - 8;
    ScanKey key{0, false};
    if (code == 69) {
        key = {0x45, true};  // Num Lock
    } else if (code >= 1 && code <= 88 && code != 84 && code != 85) {
        key = {std::uint8_t(code), false};  // up to F12 the key code is the scan code
    } else {
        key = extendedKey(code);
    }
    if (key.scan == 0) return false;
    scanCode = key.scan;
    extended = key.extended;
    return true;
}

}  // namespace platform

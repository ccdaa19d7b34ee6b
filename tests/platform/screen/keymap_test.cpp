// Key identity: X11 key codes to PC scan codes and the virtual keys the hot-keys are matched on.
#include <gtest/gtest.h>

#include "platform/screen/input_hooks.h"

using namespace platform;

namespace {

// One key's way through both lookups: the X11 key code gives a scan code and an extended flag, and
// the scan code gives the virtual key. Insert and number-pad 0 share scan code 0x52 and differ
// only in the flag.
struct KeyCase {
    const char* name;
    std::uint32_t x11Keycode;
    std::uint32_t scan;
    bool extended;
    std::uint32_t vk;
};

// Key codes as the X server numbers a standard PC keyboard (evdev + 8).
const KeyCase kKeys[] = {
    {"Caps Lock", 66, 0x3A, false, VK_CAPITAL},
    {"Insert", 118, 0x52, true, VK_INSERT},
    {"number-pad 0/Ins", 90, 0x52, false, VK_INSERT},
    {"number-pad 1/End", 87, 0x4F, false, VK_END},
    {"number-pad 4/Left", 83, 0x4B, false, VK_LEFT},
    {"number-pad 9/PgUp", 81, 0x49, false, VK_PRIOR},
    {"number-pad +", 86, 0x4E, false, VK_ADD},
    {"number-pad -", 82, 0x4A, false, VK_SUBTRACT},
    {"number-pad Enter", 104, 0x1C, true, VK_RETURN},
    {"Num Lock", 77, 0x45, true, VK_NUMLOCK},
    {"Left", 113, 0x4B, true, VK_LEFT},
    {"Page Up", 112, 0x49, true, VK_PRIOR},
    {"Page Down", 117, 0x51, true, VK_NEXT},
    {"F1", 67, 0x3B, false, VK_F1},
    {"F10", 76, 0x44, false, VK_F10},
    {"F11", 95, 0x57, false, VK_F11},
    {"F12", 96, 0x58, false, VK_F12},
    {"left Ctrl", 37, 0x1D, false, VK_CONTROL},
    {"right Ctrl", 105, 0x1D, true, VK_CONTROL},
    {"left Shift", 50, 0x2A, false, VK_SHIFT},
    {"right Shift", 62, 0x36, false, VK_SHIFT},
    {"right Alt", 108, 0x38, true, VK_MENU},
    {"Tab", 23, 0x0F, false, VK_TAB},
    {"Esc", 9, 0x01, false, VK_ESCAPE},
    {"T", 28, 0x14, false, 'T'},
    {"V", 55, 0x2F, false, 'V'},
    {"1", 10, 0x02, false, '1'},
    {"-_", 20, 0x0C, false, VK_OEM_MINUS},
    {"=+", 21, 0x0D, false, VK_OEM_PLUS},
    {"Pause", 127, 0x45, false, VK_NUMLOCK},  // as the scan-code mapping has it
    {"Menu", 135, 0x5D, true, VK_APPS},
};

TEST(KeyMap, X11KeycodesGiveScanCodesAndVirtualKeys) {
    for (const KeyCase& k : kKeys) {
        SCOPED_TRACE(k.name);
        std::uint32_t scan = 0;
        // Starts as the opposite of the expected value, so a lookup that leaves the flag unset
        // fails the check.
        bool extended = !k.extended;
        ASSERT_TRUE(scanCodeFromX11Keycode(k.x11Keycode, scan, extended));
        EXPECT_EQ(scan, k.scan);
        EXPECT_EQ(extended, k.extended);
        // The flag is not passed on: key codes 113 and 83 both give scan code 0x4B and so VK_LEFT.
        EXPECT_EQ(mapScanCodeToVirtualKey(scan), k.vk);
    }
}

TEST(KeyMap, KeysWithoutScanCodeAreRefused) {
    std::uint32_t scan = 0;
    bool extended = false;
    // X key codes run from 8 to 255, so 0 and 7 lie below the range and 1000 above it; 208 and 255
    // are inside it but have no scan code.
    for (std::uint32_t keycode : {0u, 7u, 92u /* unused */, 8u + 200u, 255u, 1000u}) {
        SCOPED_TRACE(keycode);
        EXPECT_FALSE(scanCodeFromX11Keycode(keycode, scan, extended));
    }
    EXPECT_EQ(mapScanCodeToVirtualKey(0), 0u);
    EXPECT_EQ(mapScanCodeToVirtualKey(0x55), 0u);
    // Larger than one byte, so this asks for a result of 0 from a value far outside the usual scan
    // codes as well.
    EXPECT_EQ(mapScanCodeToVirtualKey(0x1000), 0u);
}

}  // namespace

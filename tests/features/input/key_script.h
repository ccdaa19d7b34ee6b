// Key sequences for the hot-key tests, written as text: "Caps+ T+ T- Caps-" presses Caps Lock,
// presses and releases T, releases Caps Lock; "~400" lets 400 ms pass before the next key (keys
// are otherwise 10 ms apart). Keys are named as on a PC keyboard: letters, F1-F12, Caps, Ins (the
// Insert key), PadIns (the number pad's 0/Ins), Shift, Ctrl, RCtrl, Alt, Esc, Tab, NumLock, Left,
// Right, Up, Down, PgUp, PgDn, Plus (=/+), Minus (-/_), PadPlus, PadMinus and the number pad's
// digits Pad0-Pad9.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen/input_hooks.h"

namespace hookstest {

// The events of a script as a keyboard would send them (scan code, extended flag, the virtual key
// the scan code maps to, WM_SYS* while Alt is held or for F10), times counting from `startTime`.
// A name that is no key fails the test that asked for it and is left out.
std::vector<platform::KeyboardEvent> KeyEvents(const std::string& script, std::uint32_t startTime = 1000);

}  // namespace hookstest

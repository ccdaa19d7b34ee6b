// Keys that arrive without a key code (an input method has taken them, as with a Hangul layout):
// the key's place on the keyboard gives the code it has on a plain layout.
#pragma once

#include <cstdint>

// The toolkit's key code of the X server's hardware key code (the raw key flags of a key event):
// letters (as capitals), Space, Enter and Esc; 0 for every other key.
int KeyCodeOfHardwareKey(std::uint32_t hardwareKeyCode);

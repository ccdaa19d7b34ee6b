// Whether our hot-key hold has the keyboard, for the accessibility back end. While we hold it the X
// server tells the focused window that its focus went away (a grab), and many toolkits report that
// as a focus change, then the focus coming back when the hold ends: no move of the user's.
// And how many keys and pointer buttons were pressed: what an application tells after a key or a
// click may be its doing.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

// Noted by the input hooks as the hold begins and ends (any thread).
void noteKeyboardHold(bool held);

struct KeyboardHold {
    bool held = false;        // the hold lasts
    bool recent = false;      // held, or ended less than `settle` ago (a toolkit tells the focus
                              // coming back only once the release reached it)
    std::uint64_t serial = 0; // counts the holds begun
};
KeyboardHold keyboardHold(std::chrono::milliseconds settle);

// Noted by the input hooks as a key or a pointer button goes down (any thread; every key and click,
// ours and the programs'; wheel notches are no press).
void notePress();
struct Presses {
    std::uint64_t count = 0;                         // so far
    std::chrono::steady_clock::time_point lastAt{};  // when the last one was noted
};
Presses presses();

}  // namespace platform

// When our hot-key hold had the keyboard, and how many keys and pointer buttons went down.
#include "platform/real/keyboard_hold.h"

#include <atomic>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> held{false};
std::atomic<std::uint64_t> serial{0};
std::atomic<Clock::rep> endedAt{0};  // steady-clock ticks of the last end; 0 before any
std::atomic<std::uint64_t> pressed{0};
std::atomic<Clock::rep> pressedAt{0};

}  // namespace

void noteKeyboardHold(bool nowHeld) {
    if (nowHeld) {
        serial.fetch_add(1);
    } else {
        endedAt.store(Clock::now().time_since_epoch().count());
    }
    held.store(nowHeld);
}

KeyboardHold keyboardHold(std::chrono::milliseconds settle) {
    KeyboardHold out;
    out.serial = serial.load();
    out.held = held.load();
    const Clock::rep ended = endedAt.load();
    out.recent = out.held || (ended != 0 && Clock::now() - Clock::time_point(Clock::duration(ended)) < settle);
    return out;
}

void notePress() {
    pressedAt.store(Clock::now().time_since_epoch().count());
    pressed.fetch_add(1);
}

Presses presses() {
    Presses out;
    out.count = pressed.load();
    out.lastAt = Clock::time_point(Clock::duration(pressedAt.load()));
    return out;
}

}  // namespace platform

// Low-level keyboard and mouse hooks: every key and mouse event of the user's desktop is handed to
// a procedure on the thread that installed the hook, inside that thread's getNextMessage()
// (platform/core/messages.h), in the order the events happened.
//
// Keys are told by their scan code (PC set 1, without the 0xE0 prefix, which becomes the extended
// flag) and by the virtual-key code that scan code maps to on a US layout. That mapping does not
// tell left from right Shift, Ctrl or Alt, and gives the number-pad keys their navigation meaning
// whatever the Num Lock state (the number pad's 0 is VK_INSERT without the extended flag, the
// Insert key VK_INSERT with it).
//
// A procedure returns whether the event is passed on to the other programs or swallowed. The fake
// honours that always. The X11 back end honours it while a hold key (setHoldKeys) is down: the
// server then hands it the keyboard and the mouse buttons, and what the hooks pass goes on to the
// program that would have had it; other keys and clicks it only watches as they go by.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/screen/screen.h"

namespace platform {

// Keyboard and mouse message numbers (the Windows values the program switches on).
constexpr std::uint32_t WM_KEYDOWN = 0x0100;
constexpr std::uint32_t WM_KEYUP = 0x0101;
constexpr std::uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr std::uint32_t WM_SYSKEYUP = 0x0105;
constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;
constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr std::uint32_t WM_RBUTTONUP = 0x0205;
constexpr std::uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr std::uint32_t WM_MBUTTONUP = 0x0208;
constexpr std::uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr std::uint32_t WM_XBUTTONDOWN = 0x020B;
constexpr std::uint32_t WM_XBUTTONUP = 0x020C;
constexpr std::uint32_t WM_MOUSEHWHEEL = 0x020E;

constexpr int WHEEL_DELTA = 120;  // one wheel notch; finer wheels report parts of it

// Virtual-key codes (the Windows values). Letters and digits are their upper-case ASCII codes.
constexpr std::uint32_t VK_BACK = 0x08;
constexpr std::uint32_t VK_TAB = 0x09;
constexpr std::uint32_t VK_CLEAR = 0x0C;
constexpr std::uint32_t VK_RETURN = 0x0D;
constexpr std::uint32_t VK_SHIFT = 0x10;
constexpr std::uint32_t VK_CONTROL = 0x11;
constexpr std::uint32_t VK_MENU = 0x12;  // Alt
constexpr std::uint32_t VK_PAUSE = 0x13;
constexpr std::uint32_t VK_CAPITAL = 0x14;  // Caps Lock
constexpr std::uint32_t VK_ESCAPE = 0x1B;
constexpr std::uint32_t VK_SPACE = 0x20;
constexpr std::uint32_t VK_PRIOR = 0x21;  // Page Up
constexpr std::uint32_t VK_NEXT = 0x22;   // Page Down
constexpr std::uint32_t VK_END = 0x23;
constexpr std::uint32_t VK_HOME = 0x24;
constexpr std::uint32_t VK_LEFT = 0x25;
constexpr std::uint32_t VK_UP = 0x26;
constexpr std::uint32_t VK_RIGHT = 0x27;
constexpr std::uint32_t VK_DOWN = 0x28;
constexpr std::uint32_t VK_SNAPSHOT = 0x2C;
constexpr std::uint32_t VK_INSERT = 0x2D;
constexpr std::uint32_t VK_DELETE = 0x2E;
constexpr std::uint32_t VK_LWIN = 0x5B;
constexpr std::uint32_t VK_RWIN = 0x5C;
constexpr std::uint32_t VK_APPS = 0x5D;
constexpr std::uint32_t VK_NUMPAD0 = 0x60;  // ... VK_NUMPAD9 = 0x69
constexpr std::uint32_t VK_MULTIPLY = 0x6A;
constexpr std::uint32_t VK_ADD = 0x6B;
constexpr std::uint32_t VK_SUBTRACT = 0x6D;
constexpr std::uint32_t VK_DECIMAL = 0x6E;
constexpr std::uint32_t VK_DIVIDE = 0x6F;
constexpr std::uint32_t VK_F1 = 0x70;  // ... VK_F24 = 0x87
constexpr std::uint32_t VK_F2 = 0x71;
constexpr std::uint32_t VK_F3 = 0x72;
constexpr std::uint32_t VK_F4 = 0x73;
constexpr std::uint32_t VK_F5 = 0x74;
constexpr std::uint32_t VK_F10 = 0x79;
constexpr std::uint32_t VK_F11 = 0x7A;
constexpr std::uint32_t VK_F12 = 0x7B;
constexpr std::uint32_t VK_NUMLOCK = 0x90;
constexpr std::uint32_t VK_SCROLL = 0x91;
constexpr std::uint32_t VK_OEM_1 = 0xBA;       // ;:
constexpr std::uint32_t VK_OEM_PLUS = 0xBB;    // =+
constexpr std::uint32_t VK_OEM_COMMA = 0xBC;
constexpr std::uint32_t VK_OEM_MINUS = 0xBD;   // -_
constexpr std::uint32_t VK_OEM_PERIOD = 0xBE;
constexpr std::uint32_t VK_OEM_2 = 0xBF;       // /?
constexpr std::uint32_t VK_OEM_3 = 0xC0;       // `~
constexpr std::uint32_t VK_OEM_4 = 0xDB;       // [{
constexpr std::uint32_t VK_OEM_5 = 0xDC;       // \|
constexpr std::uint32_t VK_OEM_6 = 0xDD;       // ]}
constexpr std::uint32_t VK_OEM_7 = 0xDE;       // '"
constexpr std::uint32_t VK_OEM_102 = 0xE2;     // the extra key left of Z on 102-key boards

// The virtual-key code a scan code maps to (US layout, left and right not told apart, number pad
// as navigation keys); 0 when the scan code means no key.
std::uint32_t mapScanCodeToVirtualKey(std::uint32_t scanCode);

// The scan code and extended flag of an X11 key code (evdev numbering, as the X server and the
// toolkit's raw key codes give it). False for keys that have no PC scan code.
bool scanCodeFromX11Keycode(std::uint32_t x11Keycode, std::uint32_t& scanCode, bool& extended);

enum class HookResult { Pass, Swallow };

struct KeyboardEvent {
    std::uint32_t message = WM_KEYDOWN;  // WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN (Alt held or F10,
                                         // without Ctrl) or WM_SYSKEYUP
    std::uint32_t scanCode = 0;
    std::uint32_t vkCode = 0;  // mapScanCodeToVirtualKey(scanCode)
    bool extended = false;     // the key sends the 0xE0 prefix (Insert, arrows, right Ctrl, ...)
    bool injected = false;     // made by a program (XTest) rather than typed
    std::uint32_t time = 0;    // milliseconds, from a clock that wraps around

    bool isDown() const { return message == WM_KEYDOWN || message == WM_SYSKEYDOWN; }
};

struct MouseEvent {
    std::uint32_t message = WM_MOUSEMOVE;
    Point point;             // pointer position on the screen
    int wheelDelta = 0;      // WM_MOUSEWHEEL: > 0 away from the user; WM_MOUSEHWHEEL: > 0 right
    std::uint32_t xButton = 0;  // WM_XBUTTON*: 1 back, 2 forward
    bool injected = false;
    std::uint32_t time = 0;
};

// A key on the keyboard: its scan code and extended flag.
struct PhysicalKey {
    std::uint32_t scanCode = 0;
    bool extended = false;
};

using KeyboardHookProc = std::function<HookResult(const KeyboardEvent&)>;
using MouseHookProc = std::function<HookResult(const MouseEvent&)>;
using HookHandle = std::uint64_t;  // 0: no hook

class InputHooks {
public:
    virtual ~InputHooks() = default;

    // Installs a hook for the calling thread: `proc` runs on that thread, inside its
    // getNextMessage(), for every event from now on. The newest hook sees an event first; a hook
    // that swallows it hides it from older hooks too. Returns 0 when no hook can be installed.
    virtual HookHandle installKeyboardHook(KeyboardHookProc proc) = 0;
    virtual HookHandle installMouseHook(MouseHookProc proc) = 0;

    // Removes a hook; its procedure is not called again once this returns. False for an unknown
    // handle.
    virtual bool uninstallHook(HookHandle hook) = 0;

    // Whether a key is held now, as the hooks have seen the keyboard (VK_SHIFT, VK_CONTROL and
    // VK_MENU count either side).
    virtual bool isKeyDown(std::uint32_t vkCode) = 0;

    // Whether every swallowed event is kept from the other programs (the X11 back end keeps only
    // those that come while a hold key is down).
    virtual bool canSwallow() const = 0;

    // The hold keys: from the press of one of them until it and the keys pressed with it are up
    // again, every key and mouse button reaches the hooks before any other program, and only what
    // they pass goes on, in order. A hold key's own press, when kept, changes no lock (Caps Lock
    // keeps its state). Replaces the previous set; empty: none. `inEffect`, when given, is called
    // (on a thread of the back end) once the keys hold the keyboard; a key that another program
    // holds with some modifiers holds it with the others, one held whole is only watched.
    virtual void setHoldKeys(const std::vector<PhysicalKey>& keys, std::function<void()> inEffect = {}) = 0;
};

// The installed back end (the fake until one is installed) and its set function.
std::shared_ptr<InputHooks> inputHooks();
void setInputHooks(std::shared_ptr<InputHooks> backend);

}  // namespace platform

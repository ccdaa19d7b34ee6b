#include "features/input/MouseHook.h"

#include <atomic>

#include "features/common/GetNextMessage.h"
#include "features/input/HookActionQueue.h"
#include "features/input/HotKeyActions.h"
#include "features/largertext/OndixLargerText.h"
#include "features/controller/ScreenFeatureController.h"
#include "features/input/WindowGestures.h"
#include "reader/speech/OndixSpeech.h"

using platform::HookResult;
using platform::WindowHandle;
using platform::WindowState;

namespace {

constexpr std::int32_t kReadUnderPointer = 1;  // reading-mode bit

// Set while a left-click gesture moves a window: the moves that come meanwhile ask for no drag.
std::atomic<bool> gestureBusy{false};

// The middle button's press closed a window: its release is kept too, since a middle release
// pastes the selection in many programs (into the window being closed, or the one under it).
bool middleCloseClick = false;  // mouse-hook thread only

void LeftClickGesture(WindowHandle window) {
    platform::Point pointer;
    if (!platform::screen()->cursorPosition(pointer)) return;  // the click stays swallowed
    gestureBusy = true;
    WindowState state = WindowState::Normal;
    platform::windows()->windowState(window, state);
    if (state == WindowState::Maximized) {
        CenterWindowOnPoint(window, pointer);
    } else {
        platform::Monitor monitor;
        const bool haveMonitor = platform::screen()->monitorFromPoint(pointer, monitor);
        MaximizeOnMonitor(window, haveMonitor ? &monitor : nullptr);
    }
    gestureBusy = false;
}

// Right click minimises, middle click closes; a minimised window gets neither.
void ButtonGesture(WindowHandle window, bool close) {
    auto windows = platform::windows();
    WindowState state = WindowState::Normal;
    if (windows->windowState(window, state) && state == WindowState::Minimized) return;
    if (close) windows->close(window);
    else windows->minimize(window);
}

bool Queue(std::function<void()> work) { return MouseHookActions().Post(std::move(work)); }

// Reading under the pointer is asked for when larger text or voice reads what the pointer is on.
bool ReadsUnderPointer(ScreenFeatureController& c) {
    if (!c.ReaderTimersExist()) return false;
    if (c.largerTextOn) {
        OndixLargerText* text = c.largerText;
        if (text && (text->readingMode & kReadUnderPointer)) return true;
    }
    if (c.voiceOn) {
        OndixSpeech* engine = c.speech;
        if (engine && (engine->readingMode & kReadUnderPointer)) return true;
    }
    return false;
}

HookResult MouseMove(ScreenFeatureController& c, bool control) {
    if (ReadsUnderPointer(c)) {
        {
            platform::CriticalSectionLock guard(c.pointerLock);
            c.pointerMoved = true;
        }
        c.WakePointerReader();
    }
    if (c.programKeyDown && control && !gestureBusy) {
        {
            platform::CriticalSectionLock guard(c.dragLock);
            c.dragRequested = true;  // the follow timer moves the window, once per tick
        }
        c.WakeWindowFollow();
    }
    return HookResult::Pass;
}

HookResult Wheel(ScreenFeatureController& c, bool control, int delta) {
    // Only the direction counts: fine-grained wheels and fast spins give deltas other than one
    // notch.
    if (delta == 0) return HookResult::Pass;
    const bool up = delta > 0;
    WindowHandle window = platform::windows()->foregroundWindow();
    if (!window) return HookResult::Pass;
    if (control) {
        WindowState state = WindowState::Normal;
        platform::windows()->windowState(window, state);
        if (state != WindowState::Normal) return HookResult::Pass;
        Queue([window, up] { WheelResizeWindow(window, up); });
        return HookResult::Swallow;
    }
    if (!c.largerTextOn || !c.largerText) return HookResult::Pass;
    Queue([up] {
        if (ScreenFeatureController* c = ScreenFeatureController::Published()) ScrollLargerText(*c, up);
    });
    return HookResult::Swallow;
}

HookResult ButtonDown(std::uint32_t message) {
    WindowHandle window = platform::windows()->foregroundWindow();
    if (!window) return HookResult::Pass;
    switch (message) {
        case platform::WM_LBUTTONDOWN: Queue([window] { LeftClickGesture(window); }); break;
        case platform::WM_RBUTTONDOWN: Queue([window] { ButtonGesture(window, false); }); break;
        default: Queue([window] { ButtonGesture(window, true); }); break;
    }
    return HookResult::Swallow;
}

}  // namespace

int MouseHookThread(WorkerThreadParam* param) {
    HookActionQueue& actions = MouseHookActions();
    actions.Start();
    auto hooks = platform::inputHooks();
    platform::HookHandle hook = hooks->installMouseHook(MouseHookProc);

    ServeMessagesUntilStopped(*param);

    if (hook) hooks->uninstallHook(hook);
    actions.Stop();  // what was not begun is dropped; a running gesture is waited for
    return 0;
}

platform::HookResult MouseHookProc(const platform::MouseEvent& event) {
    ScreenFeatureController* c = ScreenFeatureController::Published();
    if (!c) return HookResult::Pass;
    try {
        const bool control = platform::inputHooks()->isKeyDown(platform::VK_CONTROL);
        switch (event.message) {
            case platform::WM_MOUSEMOVE:
                return MouseMove(*c, control);
            case platform::WM_MOUSEWHEEL:
                return c->programKeyDown ? Wheel(*c, control, event.wheelDelta) : HookResult::Pass;
            case platform::WM_LBUTTONDOWN:
            case platform::WM_RBUTTONDOWN:
                return c->programKeyDown && control ? ButtonDown(event.message) : HookResult::Pass;
            case platform::WM_MBUTTONDOWN:
                middleCloseClick = c->programKeyDown && control && ButtonDown(event.message) == HookResult::Swallow;
                return middleCloseClick ? HookResult::Swallow : HookResult::Pass;
            case platform::WM_MBUTTONUP:
                if (!middleCloseClick) return HookResult::Pass;
                middleCloseClick = false;
                return HookResult::Swallow;
            default:
                return HookResult::Pass;  // button releases reach the window
        }
    } catch (...) {
        return HookResult::Pass;
    }
}

void OnWindowFollowTimer() {
    ScreenFeatureController* c = ScreenFeatureController::Published();
    if (!c || !c->dragLock.tryEnter()) return;  // a busy lock skips this tick
    const bool requested = c->dragRequested.exchange(false);
    c->dragLock.leave();
    if (requested) MoveForegroundWindowToPointer();
}

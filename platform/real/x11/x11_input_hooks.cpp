// Low-level keyboard and mouse hooks over X11, read on a thread of our own with a connection of
// its own and handed to each hook's thread in order.
//
// Outside a hold, XInput2 raw events of all master devices let the hooks watch every key and
// button; what they answer changes nothing. The hold keys are grabbed passively on the root window
// (any modifiers, keyboard frozen after each event): their press gives us the keyboard, which we
// then hold, together with the pointer, until the hold key and every key pressed with it are up.
// Meanwhile each key and button comes to us alone and waits, frozen in the server, for the hooks'
// answer: a kept event is dropped, a passed one is replayed by the server to the window that would
// have had it (with the modifier state it had), after which we take the keyboard again. A kept
// Caps Lock press has its lock put back (XKB), and while it is held its Lock modifier is hidden
// from the other programs, so that the keys passed with it type as they would without it.
#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <xcb/xproto.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/core/messages.h"
#include "platform/real/keyboard_hold.h"
#include "platform/real/x11/x11_connection.h"
#include "platform/real/x11/x11_services.h"

namespace platform {

namespace {

struct Registration {
    HookHandle handle = 0;
    ThreadId thread = 0;
    KeyboardHookProc keyboard;
    MouseHookProc mouse;
    std::atomic<bool> alive{true};
};

struct ScrollAxis {
    bool vertical = true;
    double increment = 1.0;  // valuator units of one wheel notch
    double remainder = 0.0;  // part of a WHEEL_DELTA step not yet reported
};

struct DeviceInfo {
    bool injected = false;                // an XTest device: events made by programs
    std::map<int, ScrollAxis> scrollAxes;  // valuator number -> axis
};

class X11InputHooks : public InputHooks {
public:
    ~X11InputHooks() override { stop(); }

    HookHandle installKeyboardHook(KeyboardHookProc proc) override {
        if (!proc) return 0;
        auto r = std::make_shared<Registration>();
        r->keyboard = std::move(proc);
        return install(r);
    }

    HookHandle installMouseHook(MouseHookProc proc) override {
        if (!proc) return 0;
        auto r = std::make_shared<Registration>();
        r->mouse = std::move(proc);
        return install(r);
    }

    bool uninstallHook(HookHandle hook) override {
        std::lock_guard<std::mutex> life(lifeMutex_);
        bool last = false;
        {
            std::lock_guard<std::mutex> lock(hooksMutex_);
            auto it = std::find_if(hooks_.begin(), hooks_.end(), [&](const auto& r) { return r->handle == hook; });
            if (it == hooks_.end()) return false;
            (*it)->alive = false;  // calls already queued on its thread do nothing now
            hooks_.erase(it);
            last = hooks_.empty();
        }
        if (last) stop();
        return true;
    }

    bool isKeyDown(std::uint32_t vkCode) override {
        return vkCode < vkHeld_.size() && vkHeld_[vkCode].load() > 0;
    }

    bool canSwallow() const override { return false; }

    void setHoldKeys(const std::vector<PhysicalKey>& keys, std::function<void()> inEffect = {}) override {
        {
            std::lock_guard<std::mutex> lock(holdMutex_);
            wantedHoldKeys_ = keys;
            if (inEffect) holdKeysInEffect_.push_back(std::move(inEffect));
        }
        std::lock_guard<std::mutex> life(lifeMutex_);
        if (reader_.joinable()) wake(kWakeHoldKeys);
    }

private:
    HookHandle install(const std::shared_ptr<Registration>& r) {
        std::lock_guard<std::mutex> life(lifeMutex_);
        if (!reader_.joinable() && !start()) return 0;
        r->thread = currentThreadId();
        std::lock_guard<std::mutex> lock(hooksMutex_);
        r->handle = nextHandle_++;
        hooks_.push_back(r);
        return r->handle;
    }

    // Opens the connection, selects the raw events and starts the reader thread.
    bool start() {
        connection_ = X11Connection::open();
        if (!connection_) return false;
        Display* d = connection_->display();
        int event = 0, error = 0;
        int major = 2, minor = 2;
        if (!XQueryExtension(d, "XInputExtension", &xiOpcode_, &event, &error) ||
            XIQueryVersion(d, &major, &minor) != Success || (major * 10 + minor) < 21) {
            connection_.reset();
            return false;
        }
        unsigned char raw[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(raw, XI_RawKeyPress);
        XISetMask(raw, XI_RawKeyRelease);
        XISetMask(raw, XI_RawButtonPress);
        XISetMask(raw, XI_RawButtonRelease);
        XISetMask(raw, XI_RawMotion);
        unsigned char hierarchy[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(hierarchy, XI_HierarchyChanged);
        XIEventMask masks[2];
        masks[0] = {XIAllMasterDevices, int(sizeof(raw)), raw};
        masks[1] = {XIAllDevices, int(sizeof(hierarchy)), hierarchy};
        XISelectEvents(d, connection_->root(), masks, 2);

        readDevices();
        readButtonMap();
        readHeldKeys();
        holdIdleLimit_ = holdIdleLimit();
        int xkbOpcode = 0, xkbEvent = 0, xkbError = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
        haveXkb_ = XkbQueryExtension(d, &xkbOpcode, &xkbEvent, &xkbError, &xkbMajor, &xkbMinor);
        if (haveXkb_) {
            // A held key's repeats come as presses alone, as the hot-keys expect them.
            Bool detectable = False;
            XkbSetDetectableAutoRepeat(d, True, &detectable);
            // A run that ended while Caps Lock was held may have left its Lock modifier hidden.
            hideLockModifier(false);
        }
        applyHoldKeys();
        XFlush(d);

        if (pipe(wakePipe_) != 0) {
            connection_.reset();
            return false;
        }
        reader_ = std::thread([this] { run(); });
        return true;
    }

    void wake(char reason) {
        ssize_t written = write(wakePipe_[1], &reason, 1);
        (void)written;
    }

    void stop() {
        if (!reader_.joinable()) return;
        wake(kWakeStop);
        reader_.join();
        close(wakePipe_[0]);
        close(wakePipe_[1]);
        connection_.reset();
        for (auto& held : vkHeld_) held = 0;
        keysDown_.reset();
    }

    void run() {
        Display* d = connection_->display();
        pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        for (;;) {
            while (XPending(d)) {
                XEvent event;
                XNextEvent(d, &event);
                handle(event);
            }
            // A hold never outlives its cause: without any event for a while, the keyboard and
            // the pointer go back to the other programs.
            int timeout = -1;
            if (session_.active()) {
                const auto idle = std::chrono::steady_clock::now() - session_.lastEvent;
                timeout = int(std::max<long long>(
                    0, std::chrono::duration_cast<std::chrono::milliseconds>(holdIdleLimit_ - idle).count()));
                if (timeout == 0) {
                    endSession();
                    continue;
                }
            }
            fds[0].revents = fds[1].revents = 0;
            if (poll(fds, 2, timeout) < 0 && errno != EINTR) break;
            if (fds[1].revents) {
                char reasons[16];
                const ssize_t n = read(wakePipe_[0], reasons, sizeof reasons);
                if (n <= 0 || std::find(reasons, reasons + n, kWakeStop) != reasons + n) break;
                applyHoldKeys();
            }
            if (fds[0].revents & (POLLERR | POLLHUP)) break;  // the display went away
        }
        endSession();
        setGrabbedKeys({});
        XFlush(d);
    }

    void handle(XEvent& event) {
        Display* d = connection_->display();
        if (event.type == MappingNotify) {
            if (event.xmapping.request == MappingPointer) readButtonMap();
            return;
        }
        if (event.type == KeyPress || event.type == KeyRelease) {
            onHeldKey(event.xkey);
            return;
        }
        if (event.type == ButtonPress || event.type == ButtonRelease) {
            onHeldButton(event.xbutton);
            return;
        }
        if (event.type == MotionNotify) {
            onHeldMotion(event.xmotion);
            return;
        }
        if (event.type != GenericEvent || event.xcookie.extension != xiOpcode_) return;
        if (!XGetEventData(d, &event.xcookie)) return;
        switch (event.xcookie.evtype) {
            case XI_RawKeyPress:
            case XI_RawKeyRelease:
                onKey(*static_cast<XIRawEvent*>(event.xcookie.data), event.xcookie.evtype == XI_RawKeyPress);
                break;
            case XI_RawButtonPress:
            case XI_RawButtonRelease:
                onButton(*static_cast<XIRawEvent*>(event.xcookie.data), event.xcookie.evtype == XI_RawButtonPress);
                break;
            case XI_RawMotion:
                onMotion(*static_cast<XIRawEvent*>(event.xcookie.data));
                break;
            case XI_HierarchyChanged:
                readDevices();
                break;
            default:
                break;
        }
        XFreeEventData(d, &event.xcookie);
    }

    void onKey(const XIRawEvent& raw, bool down) {
        const unsigned keycode = unsigned(raw.detail);
        if (keycode >= keysDown_.size()) return;
        // A release of a key that is not down (programs that fake input send such) is no event:
        // the hot-key engine counts presses and releases.
        if (!down && !keysDown_.test(keycode)) return;
        if (down) notePress();
        if (session_.keyboard) {
            // The held keyboard's events come to us whole; one that comes raw went by while our
            // grab was let go for a replay (keys typed within a few milliseconds): it is only
            // watched, and the hold follows it.
            dispatch(keyEvent(keycode, down, deviceInfo(raw).injected, std::uint32_t(raw.time)));
            session_.pressed.set(keycode, down);
            if (!down) {
                session_.kept.reset(keycode);
                if (keycode == capsKeycode_ && session_.capsKept) {
                    restoreLock();
                    if (session_.lockHidden) hideLockModifier(false);
                    session_.capsKept = false;
                }
            }
            if (session_.pressed.none()) endSession();
            return;
        }
        if (down && grabbedKeys_.test(keycode)) {
            // The press of a hold key also comes whole through our grab, just behind its raw
            // event, unless another program holds the keyboard: then it is only watched.
            XSync(connection_->display(), False);
            XEvent grabbed;
            KeyMatch match{keycode};
            if (XCheckIfEvent(connection_->display(), &grabbed, &KeyMatch::test, reinterpret_cast<XPointer>(&match))) {
                onHeldKey(grabbed.xkey);
                return;
            }
            warnOnce(warnedKeyboardTaken_, "the keyboard is held by another program; hot-keys are only watched");
        }
        dispatch(keyEvent(keycode, down, deviceInfo(raw).injected, std::uint32_t(raw.time)));
    }

    struct KeyMatch {
        unsigned keycode;
        static Bool test(Display*, XEvent* event, XPointer arg) {
            auto* m = reinterpret_cast<KeyMatch*>(arg);
            return event->type == KeyPress && event->xkey.keycode == m->keycode;
        }
    };

    // The event of a key going down or up; the held-key table changes first, so that a hook sees
    // the keyboard as it is after the event.
    KeyboardEvent keyEvent(unsigned keycode, bool down, bool injected, std::uint32_t time) {
        KeyboardEvent e;
        bool extended = false;
        std::uint32_t scan = 0;
        if (scanCodeFromX11Keycode(keycode, scan, extended)) {
            e.scanCode = scan;
            e.vkCode = mapScanCodeToVirtualKey(scan);
            e.extended = extended;
        }
        if (down != keysDown_.test(keycode)) {
            keysDown_.set(keycode, down);
            if (e.vkCode) vkHeld_[e.vkCode] += down ? 1 : -1;
        }
        const bool ctrl = vkHeld_[VK_CONTROL] > 0;
        const bool alt = vkHeld_[VK_MENU] > 0 || e.vkCode == VK_MENU;
        const bool system = !ctrl && (alt || e.vkCode == VK_F10);
        e.message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
        e.injected = injected;
        e.time = time;
        return e;
    }

    void onButton(const XIRawEvent& raw, bool down) {
        int button = raw.detail;
        if (button > 0 && button < int(buttonMap_.size())) button = buttonMap_[button];
        const bool wheel = button >= 4 && button <= 7;
        if (down && !wheel) notePress();
        if (session_.pointer) return;  // the held pointer's buttons come to us whole
        MouseEvent e;
        e.injected = deviceInfo(raw).injected;
        e.time = std::uint32_t(raw.time);
        switch (button) {
            case 1: e.message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
            case 2: e.message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
            case 3: e.message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
            case 4:
            case 5:
            case 6:
            case 7:
                // A wheel notch is a press and a release; the press is the notch. Notches that
                // the server made up from a smooth-scrolling axis come through onMotion instead.
                if (!down || (raw.flags & XIPointerEmulated)) return;
                e.message = button <= 5 ? WM_MOUSEWHEEL : WM_MOUSEHWHEEL;
                e.wheelDelta = (button == 4 || button == 7) ? WHEEL_DELTA : -WHEEL_DELTA;
                break;
            case 8:
            case 9:
                e.message = down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
                e.xButton = button == 8 ? 1 : 2;
                break;
            default:
                return;
        }
        e.point = pointer();
        dispatch(e);
    }

    void onMotion(const XIRawEvent& raw) {
        if (session_.pointer) return;  // moves and wheel notches come through the pointer grab
        DeviceInfo& device = deviceInfo(raw);
        bool moved = false;
        int wheel[2] = {0, 0};  // vertical, horizontal
        const double* value = raw.raw_values;
        for (int i = 0; i < raw.valuators.mask_len * 8; ++i) {
            if (!XIMaskIsSet(raw.valuators.mask, i)) continue;
            double v = *value++;
            auto axis = device.scrollAxes.find(i);
            if (axis == device.scrollAxes.end()) {
                if (v != 0.0) moved = true;
                continue;
            }
            // Valuators grow downwards and to the right; a wheel turned away from the user is up.
            ScrollAxis& a = axis->second;
            double steps = (a.vertical ? -v : v) / a.increment * WHEEL_DELTA + a.remainder;
            int whole = int(std::trunc(steps));
            a.remainder = steps - whole;
            wheel[a.vertical ? 0 : 1] += whole;
        }
        MouseEvent e;
        e.injected = device.injected;
        e.time = std::uint32_t(raw.time);
        if (moved || wheel[0] || wheel[1]) e.point = pointer();
        if (moved) {
            e.message = WM_MOUSEMOVE;
            dispatch(e);
        }
        if (wheel[0]) {
            e.message = WM_MOUSEWHEEL;
            e.wheelDelta = wheel[0];
            dispatch(e);
        }
        if (wheel[1]) {
            e.message = WM_MOUSEHWHEEL;
            e.wheelDelta = wheel[1];
            dispatch(e);
        }
    }

    // ---- The hold: the keyboard and the pointer held while a hold key is down ----

    struct Session {
        bool keyboard = false;         // we hold the keyboard
        bool keyboardActive = false;   // ... by a grab of our own, not only the hold key's
        bool pointer = false;          // we hold the pointer buttons
        std::bitset<256> pressed;      // keys that went down during the hold and are not up yet
        std::bitset<256> kept;         // keys whose press was kept from the other programs
        std::bitset<32> keptButtons;   // buttons whose press was kept
        bool capsKept = false;         // Caps Lock's press was kept ...
        unsigned lockBefore = 0;       // ... and this was its Lock state before the press
        bool lockHidden = false;       // Lock is hidden from the other programs meanwhile
        std::chrono::steady_clock::time_point lastEvent;
        bool active() const { return keyboard || pointer; }
    };

    // A key event that came through our grab: the keyboard waits, frozen, for our answer.
    void onHeldKey(XKeyEvent& ev) {
        Display* d = connection_->display();
        const unsigned keycode = ev.keycode;
        const bool down = ev.type == KeyPress;
        if (!session_.keyboard) {
            if (!down || !grabbedKeys_.test(keycode)) {
                // Not of a hold of ours (a hold that ended a moment ago): it goes on as it came.
                XAllowEvents(d, ReplayKeyboard, CurrentTime);
                XFlush(d);
                return;
            }
            beginSession();
        }
        session_.lastEvent = std::chrono::steady_clock::now();
        if (!down && !keysDown_.test(keycode) && !session_.pressed.test(keycode)) {
            // The release of a key we never saw go down: nobody counts it.
            finishHeldKey(false, false);
            return;
        }
        const bool repeat = down && keysDown_.test(keycode);
        const KeyboardEvent e = keyEvent(keycode, down, false, std::uint32_t(ev.time));
        const HookResult answer = dispatchAndWait(e);
        bool keep = answer == HookResult::Swallow;
        if (down) {
            session_.pressed.set(keycode);
            if (!repeat) session_.kept.set(keycode, keep);
            if (keycode == capsKeycode_ && keep && !repeat) {
                // The server toggled the lock before we saw the key: put it back.
                session_.capsKept = true;
                session_.lockBefore = ev.state & LockMask;
                restoreLock();
                if (!session_.lockBefore) hideLockModifier(true);
            }
        } else {
            // A release whose press the other programs never saw stays away from them too.
            keep = keep || session_.kept.test(keycode);
            session_.pressed.reset(keycode);
            session_.kept.reset(keycode);
            if (keycode == capsKeycode_ && session_.capsKept) {
                restoreLock();  // the release unlocks what was locked before the press
                if (session_.lockHidden) hideLockModifier(false);
                session_.capsKept = false;
            }
        }
        const bool holdKeyDown = (session_.pressed & grabbedKeys_).any();
        finishHeldKey(keep, !holdKeyDown && session_.pressed.none());
    }

    // Lets the keyboard go on after a held key event: the event kept or replayed, and the hold
    // either ended or kept on.
    void finishHeldKey(bool keep, bool last) {
        Display* d = connection_->display();
        if (keep) {
            if (last) {
                endSession();
                return;
            }
            if (!session_.keyboardActive) {
                // The hold key's own grab would end at its release; ours lasts until we end it.
                if (XGrabKeyboard(d, connection_->root(), False, GrabModeAsync, GrabModeSync, CurrentTime) != GrabSuccess) {
                    XAllowEvents(d, AsyncKeyboard, CurrentTime);
                    endSession();
                    return;
                }
                session_.keyboardActive = true;
            }
            XAllowEvents(d, SyncKeyboard, CurrentTime);
        } else {
            // The server hands the event to the window that would have had it; that ends our grab.
            XAllowEvents(d, ReplayKeyboard, CurrentTime);
            session_.keyboardActive = false;
            if (last) {
                session_.keyboard = false;
                endSession();
                return;
            }
            if (XGrabKeyboard(d, connection_->root(), False, GrabModeAsync, GrabModeSync, CurrentTime) != GrabSuccess) {
                warnOnce(warnedKeyboardTaken_, "the keyboard is held by another program; hot-keys are only watched");
                session_.keyboard = false;
                endSession();
                return;
            }
            session_.keyboardActive = true;
            XAllowEvents(d, SyncKeyboard, CurrentTime);
        }
        XFlush(d);
    }

    void beginSession() {
        session_ = Session();
        session_.keyboard = true;
        holdNoted_ = true;
        noteKeyboardHold(true);
        session_.lastEvent = std::chrono::steady_clock::now();
        grabPointer();
    }

    bool grabPointer() {
        Display* d = connection_->display();
        const unsigned mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
        if (XGrabPointer(d, connection_->root(), False, mask, GrabModeSync, GrabModeAsync, None, None, CurrentTime) !=
            GrabSuccess) {
            // A button held in another program (a drag under way): the pointer is only watched.
            warnOnce(warnedPointerTaken_, "the pointer is held by another program; window gestures are only watched");
            session_.pointer = false;
            return false;
        }
        session_.pointer = true;
        XAllowEvents(d, SyncPointer, CurrentTime);
        return true;
    }

    // Gives the keyboard and the pointer back and undoes what the hold changed.
    void endSession() {
        if (holdNoted_) noteKeyboardHold(false);
        holdNoted_ = false;
        if (!connection_) return;
        Display* d = connection_->display();
        if (session_.keyboard) XUngrabKeyboard(d, CurrentTime);
        if (session_.pointer) XUngrabPointer(d, CurrentTime);
        if (session_.capsKept) restoreLock();
        if (session_.lockHidden) hideLockModifier(false);
        session_ = Session();
        XFlush(d);
    }

    // A button event that came through our pointer grab: the pointer waits for our answer.
    void onHeldButton(XButtonEvent& ev) {
        Display* d = connection_->display();
        if (!session_.pointer) {
            XAllowEvents(d, ReplayPointer, CurrentTime);
            XFlush(d);
            return;
        }
        session_.lastEvent = std::chrono::steady_clock::now();
        const bool down = ev.type == ButtonPress;
        const unsigned button = ev.button < 32 ? ev.button : 0;
        MouseEvent e;
        e.point = {ev.x_root, ev.y_root};
        lastPointer_ = e.point;
        e.time = std::uint32_t(ev.time);
        bool haveEvent = true;
        switch (button) {
            case 1: e.message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
            case 2: e.message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
            case 3: e.message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
            case 4: case 5: case 6: case 7:
                // A notch is the press; its release goes where the press went.
                haveEvent = down;
                e.message = button <= 5 ? WM_MOUSEWHEEL : WM_MOUSEHWHEEL;
                e.wheelDelta = (button == 4 || button == 7) ? WHEEL_DELTA : -WHEEL_DELTA;
                break;
            case 8: case 9:
                e.message = down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
                e.xButton = button == 8 ? 1 : 2;
                break;
            default:
                haveEvent = false;
                break;
        }
        bool keep = false;
        if (haveEvent) keep = dispatchAndWait(e) == HookResult::Swallow;
        else if (!down && button) keep = session_.keptButtons.test(button);
        if (button) {
            if (down) session_.keptButtons.set(button, keep);
            else session_.keptButtons.reset(button);
        }
        if (keep) {
            XAllowEvents(d, SyncPointer, CurrentTime);
        } else {
            XAllowEvents(d, ReplayPointer, CurrentTime);
            session_.pointer = false;
            if (session_.keyboard) grabPointer();
        }
        XFlush(d);
    }

    void onHeldMotion(const XMotionEvent& ev) {
        if (!session_.pointer) return;
        session_.lastEvent = std::chrono::steady_clock::now();
        MouseEvent e;
        e.message = WM_MOUSEMOVE;
        e.point = {ev.x_root, ev.y_root};
        lastPointer_ = e.point;
        e.time = std::uint32_t(ev.time);
        dispatch(e);
    }

    // Caps Lock's lock as it was before its kept press.
    void restoreLock() {
        if (!haveXkb_) return;
        XkbLockModifiers(connection_->display(), XkbUseCoreKbd, LockMask, session_.lockBefore);
    }

    // Hides the Lock modifier from the state the other programs see (or shows it again): held,
    // Caps Lock sets it even when its lock is put back.
    void hideLockModifier(bool hide) {
        if (!haveXkb_) return;
        Display* d = connection_->display();
        XkbDescPtr desc = XkbAllocKeyboard();
        if (!desc) return;
        if (XkbGetControls(d, XkbInternalModsMask, desc) == Success && desc->ctrls) {
            const unsigned before = desc->ctrls->internal.real_mods;
            const unsigned after = hide ? (before | LockMask) : (before & ~unsigned(LockMask));
            if (after != before) {
                desc->ctrls->internal.real_mods = after;
                desc->ctrls->internal.mask = (desc->ctrls->internal.mask & ~unsigned(LockMask)) | (after & LockMask);
                XkbSetControls(d, XkbInternalModsMask, desc);
            }
            session_.lockHidden = hide;
        }
        XkbFreeKeyboard(desc, 0, True);
    }

    // Asks the hooks, newest first, on their own threads, and waits for their answer; a hook that
    // does not answer in time passes the event on, as does a hook whose thread is gone.
    template <class Event>
    HookResult dispatchAndWait(const Event& e) {
        struct Answer {
            std::mutex mutex;
            std::condition_variable done;
            bool answered = false;
            HookResult result = HookResult::Pass;
        };
        for (const auto& r : targets<Event>()) {
            auto answer = std::make_shared<Answer>();
            const bool queued = runOnThread(r->thread, [r, e, answer] {
                HookResult result = HookResult::Pass;
                if (r->alive) {
                    if constexpr (std::is_same_v<Event, KeyboardEvent>) result = r->keyboard(e);
                    else result = r->mouse(e);
                }
                std::lock_guard<std::mutex> lock(answer->mutex);
                answer->answered = true;
                answer->result = result;
                answer->done.notify_all();
            });
            if (!queued) continue;
            std::unique_lock<std::mutex> lock(answer->mutex);
            if (!answer->done.wait_for(lock, kHookAnswerLimit, [&] { return answer->answered; })) continue;
            if (answer->result == HookResult::Swallow) return HookResult::Swallow;
        }
        return HookResult::Pass;
    }

    // Grabs the wanted hold keys when they changed, then tells those who asked for them.
    void applyHoldKeys() {
        std::vector<PhysicalKey> keys;
        std::vector<std::function<void()>> inEffect;
        {
            std::lock_guard<std::mutex> lock(holdMutex_);
            keys = wantedHoldKeys_;
            inEffect.swap(holdKeysInEffect_);
        }
        std::bitset<256> wanted;
        for (const PhysicalKey& key : keys) {
            for (unsigned keycode = 8; keycode < 256; ++keycode) {
                std::uint32_t scan = 0;
                bool extended = false;
                if (scanCodeFromX11Keycode(keycode, scan, extended) && scan == key.scanCode && extended == key.extended)
                    wanted.set(keycode);
            }
        }
        if (wanted != wantedKeys_) setGrabbedKeys(wanted);
        for (const auto& told : inEffect) told();
    }

    // Grabs the wanted keys on the root window for any modifier state. Where another program holds
    // a key with some modifiers (a window manager's Ctrl+Alt+Insert, say), the any-modifier grab is
    // refused as a whole: then every other modifier state is taken one by one, and those held by
    // the other program stay with it. The grabs are checked on the XCB side of the connection, so
    // that the answer does not depend on which Xlib error handler the process has at that moment
    // (the toolkit swaps its own in and out on its thread).
    void setGrabbedKeys(const std::bitset<256>& wanted) {
        Display* d = connection_->display();
        for (unsigned keycode = 0; keycode < 256; ++keycode) {
            if (grabbedKeys_.test(keycode) && !wanted.test(keycode)) XUngrabKey(d, int(keycode), AnyModifier, connection_->root());
        }
        XFlush(d);  // the ungrabs go before the grabs, which leave on the XCB side
        xcb_connection_t* xcb = XGetXCBConnection(d);
        const auto root = xcb_window_t(connection_->root());
        auto grab = [&](unsigned keycode, std::uint16_t modifiers) {
            return xcb_grab_key_checked(xcb, 0, root, modifiers, xcb_keycode_t(keycode), XCB_GRAB_MODE_ASYNC,
                                        XCB_GRAB_MODE_SYNC);
        };
        auto taken = [&](xcb_void_cookie_t cookie) {
            xcb_generic_error_t* error = xcb_request_check(xcb, cookie);
            std::free(error);
            return error == nullptr;
        };
        std::bitset<256> grabbed;
        for (unsigned keycode = 0; keycode < 256; ++keycode) {
            if (!wanted.test(keycode)) continue;
            if (grabbedKeys_.test(keycode) || taken(grab(keycode, XCB_MOD_MASK_ANY))) {
                grabbed.set(keycode);
                continue;
            }
            std::vector<xcb_void_cookie_t> cookies;
            for (unsigned modifiers = 0; modifiers <= 0xFF; ++modifiers) cookies.push_back(grab(keycode, std::uint16_t(modifiers)));
            int count = 0;
            for (xcb_void_cookie_t cookie : cookies) count += taken(cookie);
            if (count > 0) grabbed.set(keycode);
            warnOnce(warnedKeyTaken_, count > 0
                ? "another program has a program key with some modifiers; with those it is only watched"
                : "another program has a program key; it is only watched");
        }
        grabbedKeys_ = grabbed;
        wantedKeys_ = wanted;
    }

    // How long a hold lasts without any event: 10 s, or the milliseconds ONDIX_TEST_HOLD_IDLE_MS
    // gives (the tests use it to see the hold end without waiting that long).
    static std::chrono::milliseconds holdIdleLimit() {
        if (const char* value = std::getenv("ONDIX_TEST_HOLD_IDLE_MS"); value && *value) {
            char* end = nullptr;
            const long ms = std::strtol(value, &end, 10);
            if (end && !*end && ms > 0) return std::chrono::milliseconds(ms);
        }
        return kHoldIdleLimit;
    }

    static void warnOnce(bool& warned, const char* text) {
        if (warned) return;
        warned = true;
        std::fprintf(stderr, "Ondix: %s\n", text);
    }

    Point pointer() {
        ::Window root = None, child = None;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        if (XQueryPointer(connection_->display(), connection_->root(), &root, &child, &rootX, &rootY, &x, &y, &mask))
            lastPointer_ = {rootX, rootY};
        return lastPointer_;
    }

    template <class Event>
    std::vector<std::shared_ptr<Registration>> targets() {
        std::vector<std::shared_ptr<Registration>> found;
        std::lock_guard<std::mutex> lock(hooksMutex_);
        for (auto it = hooks_.rbegin(); it != hooks_.rend(); ++it) {
            if constexpr (std::is_same_v<Event, KeyboardEvent>) {
                if ((*it)->keyboard) found.push_back(*it);
            } else {
                if ((*it)->mouse) found.push_back(*it);
            }
        }
        return found;
    }

    // Hands an event that is only watched to every hook of its kind, newest first, on the hook's
    // own thread.
    template <class Event>
    void dispatch(const Event& e) {
        for (const auto& r : targets<Event>()) {
            runOnThread(r->thread, [r, e] {
                if (!r->alive) return;
                if constexpr (std::is_same_v<Event, KeyboardEvent>) {
                    r->keyboard(e);
                } else {
                    r->mouse(e);
                }
            });
        }
    }

    DeviceInfo& deviceInfo(const XIRawEvent& raw) {
        auto it = devices_.find(raw.sourceid);
        if (it != devices_.end()) return it->second;
        return devices_[raw.deviceid];
    }

    void readDevices() {
        devices_.clear();
        int count = 0;
        XIDeviceInfo* info = XIQueryDevice(connection_->display(), XIAllDevices, &count);
        if (!info) return;
        for (int i = 0; i < count; ++i) {
            DeviceInfo device;
            device.injected = info[i].name && std::string(info[i].name).find("XTEST") != std::string::npos;
            for (int k = 0; k < info[i].num_classes; ++k) {
                if (info[i].classes[k]->type != XIScrollClass) continue;
                auto* scroll = reinterpret_cast<XIScrollClassInfo*>(info[i].classes[k]);
                ScrollAxis axis;
                axis.vertical = scroll->scroll_type == XIScrollTypeVertical;
                axis.increment = scroll->increment != 0.0 ? std::fabs(scroll->increment) : 1.0;
                device.scrollAxes[scroll->number] = axis;
            }
            devices_[info[i].deviceid] = device;
        }
        XIFreeDeviceInfo(info);
    }

    void readButtonMap() {
        buttonMap_.fill(0);
        for (size_t i = 0; i < buttonMap_.size(); ++i) buttonMap_[i] = std::uint8_t(i);
        unsigned char map[256];
        int count = XGetPointerMapping(connection_->display(), map, 256);
        for (int i = 0; i < count && i + 1 < int(buttonMap_.size()); ++i) buttonMap_[i + 1] = map[i];
    }

    // Keys already held when the hooks start.
    void readHeldKeys() {
        for (unsigned keycode = 8; keycode < 256; ++keycode) {
            std::uint32_t scan = 0;
            bool extended = false;
            if (scanCodeFromX11Keycode(keycode, scan, extended) && scan == kCapsLockScanCode && !extended) capsKeycode_ = keycode;
        }
        char keys[32];
        XQueryKeymap(connection_->display(), keys);
        for (unsigned keycode = 0; keycode < 256; ++keycode) {
            if (!(keys[keycode / 8] & (1 << (keycode % 8)))) continue;
            keysDown_.set(keycode);
            std::uint32_t scan = 0;
            bool extended = false;
            if (scanCodeFromX11Keycode(keycode, scan, extended)) {
                if (std::uint32_t vk = mapScanCodeToVirtualKey(scan)) ++vkHeld_[vk];
            }
        }
    }

    std::mutex lifeMutex_;   // install, uninstall, start and stop
    std::mutex hooksMutex_;  // the hook list (the reader thread takes it too)
    std::vector<std::shared_ptr<Registration>> hooks_;
    HookHandle nextHandle_ = 1;

    static constexpr char kWakeStop = 1;
    static constexpr char kWakeHoldKeys = 2;
    static constexpr std::uint32_t kCapsLockScanCode = 0x3A;
    static constexpr auto kHoldIdleLimit = std::chrono::seconds(10);
    static constexpr auto kHookAnswerLimit = std::chrono::milliseconds(1000);

    std::mutex holdMutex_;
    std::vector<PhysicalKey> wantedHoldKeys_;
    std::vector<std::function<void()>> holdKeysInEffect_;  // told once the keys are grabbed

    std::unique_ptr<X11Connection> connection_;
    std::thread reader_;
    int wakePipe_[2] = {-1, -1};
    int xiOpcode_ = 0;

    // Reader thread only:
    std::map<int, DeviceInfo> devices_;
    std::array<std::uint8_t, 256> buttonMap_{};
    std::bitset<256> keysDown_;
    Point lastPointer_;
    bool holdNoted_ = false;  // the accessibility back end was told that the hold began
    std::bitset<256> grabbedKeys_;  // hold keys grabbed, with some modifiers at least
    std::bitset<256> wantedKeys_;   // hold keys asked for (some may be another program's)
    std::chrono::milliseconds holdIdleLimit_{kHoldIdleLimit};
    unsigned capsKeycode_ = 0;
    bool haveXkb_ = false;
    Session session_;
    bool warnedKeyboardTaken_ = false;
    bool warnedPointerTaken_ = false;
    bool warnedKeyTaken_ = false;

    std::array<std::atomic<int>, 256> vkHeld_{};
};

}  // namespace

std::shared_ptr<InputHooks> makeX11InputHooks() { return std::make_shared<X11InputHooks>(); }

}  // namespace platform

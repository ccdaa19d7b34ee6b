// Low-level keyboard and mouse hooks over X11: XInput2 raw events of all master devices, read on a
// thread of our own with a connection of its own, handed to each hook's thread in order.
//
// X11 lets a program observe every key and button but not hold one back from the program that
// gets it: what a hook procedure answers is ignored.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cerrno>
#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/core/messages.h"
#include "platform/real/x11_connection.h"
#include "platform/real/x11_services.h"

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
        XFlush(d);

        if (pipe(wakePipe_) != 0) {
            connection_.reset();
            return false;
        }
        reader_ = std::thread([this] { run(); });
        return true;
    }

    void stop() {
        if (!reader_.joinable()) return;
        char byte = 1;
        ssize_t written = write(wakePipe_[1], &byte, 1);
        (void)written;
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
            fds[0].revents = fds[1].revents = 0;
            if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
            if (fds[1].revents) break;
            if (fds[0].revents & (POLLERR | POLLHUP)) break;  // the display went away
        }
    }

    void handle(XEvent& event) {
        Display* d = connection_->display();
        if (event.type == MappingNotify) {
            if (event.xmapping.request == MappingPointer) readButtonMap();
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
        KeyboardEvent e;
        bool extended = false;
        std::uint32_t scan = 0;
        if (scanCodeFromX11Keycode(keycode, scan, extended)) {
            e.scanCode = scan;
            e.vkCode = mapScanCodeToVirtualKey(scan);
            e.extended = extended;
        }
        // A release of a key that is not down (programs that fake input send such) is no event:
        // the hot-key engine counts presses and releases.
        if (!down && !keysDown_.test(keycode)) return;
        // The held-key table changes before the hooks hear of the event, so that a hook sees the
        // keyboard as it is after it.
        if (down != keysDown_.test(keycode)) {
            keysDown_.set(keycode, down);
            if (e.vkCode) vkHeld_[e.vkCode] += down ? 1 : -1;
        }
        const bool ctrl = vkHeld_[VK_CONTROL] > 0;
        const bool alt = vkHeld_[VK_MENU] > 0 || e.vkCode == VK_MENU;
        const bool system = !ctrl && (alt || e.vkCode == VK_F10);
        e.message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
        e.injected = deviceInfo(raw).injected;
        e.time = std::uint32_t(raw.time);
        dispatch(e);
    }

    void onButton(const XIRawEvent& raw, bool down) {
        int button = raw.detail;
        if (button > 0 && button < int(buttonMap_.size())) button = buttonMap_[button];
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

    Point pointer() {
        ::Window root = None, child = None;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        if (XQueryPointer(connection_->display(), connection_->root(), &root, &child, &rootX, &rootY, &x, &y, &mask))
            lastPointer_ = {rootX, rootY};
        return lastPointer_;
    }

    // Hands an event to every hook of its kind, newest first, on the hook's own thread.
    template <class Event>
    void dispatch(const Event& e) {
        std::vector<std::shared_ptr<Registration>> targets;
        {
            std::lock_guard<std::mutex> lock(hooksMutex_);
            for (auto it = hooks_.rbegin(); it != hooks_.rend(); ++it) {
                if constexpr (std::is_same_v<Event, KeyboardEvent>) {
                    if ((*it)->keyboard) targets.push_back(*it);
                } else {
                    if ((*it)->mouse) targets.push_back(*it);
                }
            }
        }
        for (const auto& r : targets) {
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

    std::unique_ptr<X11Connection> connection_;
    std::thread reader_;
    int wakePipe_[2] = {-1, -1};
    int xiOpcode_ = 0;

    // Reader thread only:
    std::map<int, DeviceInfo> devices_;
    std::array<std::uint8_t, 256> buttonMap_{};
    std::bitset<256> keysDown_;
    Point lastPointer_;

    std::array<std::atomic<int>, 256> vkHeld_{};
};

}  // namespace

std::shared_ptr<InputHooks> makeX11InputHooks() { return std::make_shared<X11InputHooks>(); }

}  // namespace platform

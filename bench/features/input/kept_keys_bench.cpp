// What holding the keyboard costs the user, on a virtual desktop (run under xvfb-run), with the
// real X11 hooks and keys made with XTest:
//  - a hot-key (program key + T) from its press to the hook's call, with the program key holding
//    the keyboard against the same with the keys only watched, as a ratio;
//  - a key the hook passes on while the program key is held (it waits for the hook and is then
//    replayed by the server) from its press to its arrival in the focused window, against the same
//    key typed without the program key.
// Prints the medians in microseconds and the ratios.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "hook_thread.h"
#include "platform/real/x11/x11_services.h"

using namespace platform;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 200;
constexpr unsigned kInsert = 118, kT = 28, kQ = 24;

std::atomic<std::int64_t> hookSeenAt{0};  // steady-clock nanoseconds of the hook's call for T

std::int64_t Now() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// A focused window of our own that receives the passed keys.
struct Receiver {
    Display* d = XOpenDisplay(nullptr);
    Window w = 0;
    Receiver() {
        w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 200, 0, 0, 0);
        XSelectInput(d, w, KeyPressMask | ExposureMask);
        XMapWindow(d, w);
        XEvent e;
        do XNextEvent(d, &e);
        while (e.type != Expose);
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
        XSync(d, False);
    }
    // Waits for the next press of `keycode`; its arrival time, 0 after 2 s without it.
    std::int64_t WaitPress(unsigned keycode) {
        const auto end = Clock::now() + std::chrono::seconds(2);
        while (Clock::now() < end) {
            while (XPending(d)) {
                XEvent e;
                XNextEvent(d, &e);
                if (e.type == KeyPress && e.xkey.keycode == keycode) return Now();
            }
            pollfd fd{ConnectionNumber(d), POLLIN, 0};
            poll(&fd, 1, 10);
        }
        return 0;
    }
    void Drain() {
        XSync(d, False);
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
        }
    }
};

void Key(Display* d, unsigned keycode, bool down) {
    XTestFakeKeyEvent(d, keycode, down, CurrentTime);
    XFlush(d);
}

bool WaitHook(std::int64_t since) {
    const auto end = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < end) {
        if (hookSeenAt.load() >= since) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    return false;
}

// Program key + T, each round: press to the hook's call of T.
double HotKeyToHook(Display* sender, Receiver& receiver) {
    std::vector<double> times;
    for (int i = 0; i < kRounds; ++i) {
        Key(sender, kInsert, true);
        const std::int64_t start = Now();
        Key(sender, kT, true);
        if (WaitHook(start)) times.push_back((hookSeenAt.load() - start) / 1000.0);
        Key(sender, kT, false);
        Key(sender, kInsert, false);
        XSync(sender, False);
        receiver.Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(350));  // no double press
    }
    return Median(times);
}

// Q, with or without the program key held: press to the receiver's event.
double PassedKeyToWindow(Display* sender, Receiver& receiver, bool programKeyHeld) {
    std::vector<double> times;
    for (int i = 0; i < kRounds; ++i) {
        if (programKeyHeld) Key(sender, kInsert, true);
        XSync(sender, False);
        const std::int64_t start = Now();
        Key(sender, kQ, true);
        const std::int64_t arrived = receiver.WaitPress(kQ);
        if (arrived) times.push_back((arrived - start) / 1000.0);
        Key(sender, kQ, false);
        if (programKeyHeld) Key(sender, kInsert, false);
        XSync(sender, False);
        receiver.Drain();
        if (programKeyHeld) std::this_thread::sleep_for(std::chrono::milliseconds(350));
    }
    return Median(times);
}

}  // namespace

int main() {
    Display* sender = XOpenDisplay(nullptr);
    if (!sender) {
        std::fprintf(stderr, "no display: run under xvfb-run\n");
        return 1;
    }
    Receiver receiver;
    auto hooks = makeX11InputHooks();
    std::atomic<bool> insertHeld{false};
    HookHandle hook = 0;
    HookThread thread(
        [&] {
            hook = hooks->installKeyboardHook([&](const KeyboardEvent& e) {
                if (e.vkCode == VK_INSERT) {
                    insertHeld = e.isDown();
                    return HookResult::Swallow;
                }
                if (e.vkCode == 'T' && e.isDown()) {
                    hookSeenAt = Now();
                    return insertHeld ? HookResult::Swallow : HookResult::Pass;
                }
                return HookResult::Pass;
            });
        },
        [&] { hooks->uninstallHook(hook); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    const double watched = HotKeyToHook(sender, receiver);
    const double directKey = PassedKeyToWindow(sender, receiver, false);
    std::atomic<bool> inEffect{false};
    hooks->setHoldKeys({{0x52, true}}, [&] { inEffect = true; });
    for (int i = 0; i < 2000 && !inEffect; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!inEffect) {
        std::fprintf(stderr, "the program key does not hold the keyboard\n");
        return 1;
    }
    const double held = HotKeyToHook(sender, receiver);
    const double passedKey = PassedKeyToWindow(sender, receiver, true);
    hooks->setHoldKeys({});

    std::printf("hot-key press to the hook (median of %d): watched only %.0f us, keyboard held %.0f us, ratio %.2f\n",
                kRounds, watched, held, watched > 0 ? held / watched : 0.0);
    std::printf("key press to the focused window (median of %d): typed alone %.0f us, passed on while the program "
                "key is held %.0f us, ratio %.2f\n",
                kRounds, directKey, passedKey, directKey > 0 ? passedKey / directKey : 0.0);
    return 0;
}

// The X11 hooks' hold keys under Xvfb: while a hold key is down, the keys the hooks keep stay away
// from the focused window of another client, also when another client holds the key with some
// modifiers; a hold without events ends by itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "hook_thread.h"
#include "platform/real/x11/x11_services.h"
#include "x11_test_support.h"

// Last: its macros (None, Bool, ...) would clash with the test framework's names.
#include <X11/Xlib.h>

using namespace platform;
using x11test::waitUntil;
using x11test::xdotool;

namespace {

constexpr std::uint32_t kInsertScan = 0x52;

// Another X client: a window of its own that has the focus and writes down the keys it gets, and
// key grabs that it holds on the root window.
class OtherClient {
public:
    OtherClient() : display_(XOpenDisplay(nullptr)) {
        if (!display_) return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 50, 50, 200, 100, 0, 0, 0);
        XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        XMapWindow(display_, window_);
        XSync(display_, False);
    }
    ~OtherClient() {
        if (display_) XCloseDisplay(display_);
    }
    bool open() const { return display_ != nullptr; }

    // Held keys repeat, and each repeat is an event; with repeat off a held key is quiet.
    void AutoRepeat(bool on) {
        if (on) XAutoRepeatOn(display_);
        else XAutoRepeatOff(display_);
        XSync(display_, False);
    }
    // Whether held keys repeat on the display.
    bool Repeats() {
        XKeyboardState state;
        XGetKeyboardControl(display_, &state);
        return state.global_auto_repeat == AutoRepeatModeOn;
    }

    // Waits for the window to be mapped and gives it the focus.
    bool Focus() {
        if (!waitUntil([&] {
                Read();
                return mapped_;
            }))
            return false;
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        XSync(display_, False);
        return true;
    }

    void GrabKey(const char* keysym, unsigned modifiers) {
        XGrabKey(display_, XKeysymToKeycode(display_, XStringToKeysym(keysym)), modifiers, DefaultRootWindow(display_),
                 False, GrabModeAsync, GrabModeAsync);
        XSync(display_, False);
    }

    // Whether the keyboard is free: no other client holds it actively.
    bool KeyboardFree() {
        const int result = XGrabKeyboard(display_, DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync,
                                         CurrentTime);
        if (result == GrabSuccess) XUngrabKeyboard(display_, CurrentTime);
        XSync(display_, False);
        return result == GrabSuccess;
    }

    // The key presses received so far, by keysym name: at the window or through a grab ("grab:").
    std::vector<std::string> Presses() {
        Read();
        return presses_;
    }
    void Clear() {
        Read();
        presses_.clear();
    }

private:
    void Read() {
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == MapNotify) mapped_ = true;
            if (event.type != KeyPress) continue;
            const char* name = XKeysymToString(XLookupKeysym(&event.xkey, 0));
            presses_.push_back(std::string(event.xkey.window == window_ ? "" : "grab:") + (name ? name : "?"));
        }
    }

    Display* display_ = nullptr;
    ::Window window_ = 0;
    bool mapped_ = false;
    std::vector<std::string> presses_;
};

// The toolkit swaps its own Xlib error handler in and out on its thread; this one stands in for it
// while the hold keys are grabbed.
int ForeignErrorHandler(Display*, XErrorEvent*) { return 0; }

class X11HoldKeysTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (thread) runOnThread(thread->id(), [&] { hooks->uninstallHook(hook); }, true);
        thread.reset();
        unsetenv("ONDIX_TEST_HOLD_IDLE_MS");
    }

    // A keyboard hook that keeps every key and counts the presses of the hold key.
    void InstallHook() {
        thread = std::make_unique<HookThread>([&] {
            hook = hooks->installKeyboardHook([&](const KeyboardEvent& e) {
                if (e.scanCode == kInsertScan && e.extended && e.isDown()) ++insertPresses;
                if (e.isDown()) ++presses;
                return HookResult::Swallow;
            });
        });
        ASSERT_NE(hook, 0u);
    }

    // Makes Insert a hold key and waits until the back end says so.
    bool HoldInsert() {
        auto inEffect = std::make_shared<std::atomic<bool>>(false);
        hooks->setHoldKeys({{kInsertScan, true}}, [inEffect] { *inEffect = true; });
        return waitUntil([&] { return inEffect->load(); });
    }

    std::shared_ptr<InputHooks> hooks = makeX11InputHooks();
    std::unique_ptr<HookThread> thread;
    HookHandle hook = 0;
    std::atomic<int> insertPresses{0};
    std::atomic<int> presses{0};
};

TEST_F(X11HoldKeysTest, KeptKeysStayAwayEvenWhereAnotherClientHoldsSomeModifiers) {
    struct Case {
        const char* name;
        unsigned otherGrab;  // modifiers the other client holds Insert with; 0: none
        bool held;           // whether Insert still holds the keyboard
    } cases[] = {
        {"Insert free", 0, true},
        {"Ctrl+Alt+Insert taken, as a window manager does", ControlMask | Mod1Mask, true},
        {"Insert taken with any modifiers: only watched", AnyModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OtherClient other;
        ASSERT_TRUE(other.open());
        ASSERT_TRUE(other.Focus());
        if (c.otherGrab) other.GrabKey("Insert", c.otherGrab);
        hooks = makeX11InputHooks();
        const XErrorHandler previous = XSetErrorHandler(ForeignErrorHandler);
        InstallHook();
        const bool inEffect = HoldInsert();
        XSetErrorHandler(previous);
        ASSERT_TRUE(inEffect);

        ASSERT_EQ(xdotool({"keydown", "Insert", "key", "q", "keyup", "Insert"}), 0);
        ASSERT_TRUE(waitUntil([&] { return presses >= 2; }));
        ASSERT_EQ(xdotool({"key", "w"}), 0);  // no hold: it reaches the window
        ASSERT_TRUE(waitUntil([&] { return !other.Presses().empty() && other.Presses().back() == "w"; }));
        const std::vector<std::string> expected =
            c.held ? std::vector<std::string>{"w"} : std::vector<std::string>{"grab:Insert", "grab:q", "w"};
        EXPECT_EQ(other.Presses(), expected);
        EXPECT_EQ(insertPresses, 1);

        if (c.otherGrab == (ControlMask | Mod1Mask)) {
            // The other client keeps its own combination.
            other.Clear();
            ASSERT_EQ(xdotool({"key", "ctrl+alt+Insert"}), 0);
            EXPECT_TRUE(waitUntil([&] {
                const std::vector<std::string> presses = other.Presses();
                return std::find(presses.begin(), presses.end(), "grab:Insert") != presses.end();
            })) << ::testing::PrintToString(other.Presses());
        }
        runOnThread(thread->id(), [&] { hooks->uninstallHook(hook); }, true);
        thread.reset();
        insertPresses = 0;
        presses = 0;
    }
}

// The tests' display repeats no key: a key whose release comes late (xdotool or the server held up on
// a loaded machine) reaches the window once, as the one press the test made.
TEST_F(X11HoldKeysTest, TheTestDisplayRepeatsNoHeldKey) {
    OtherClient other;
    ASSERT_TRUE(other.open());
    ASSERT_TRUE(other.Focus());
    EXPECT_FALSE(other.Repeats());
    ASSERT_EQ(xdotool({"keydown", "q", "sleep", "1.5", "keyup", "q", "key", "w"}), 0);
    ASSERT_TRUE(waitUntil([&] {
        const auto presses = other.Presses();
        return !presses.empty() && presses.back() == "w";
    }));
    EXPECT_EQ(other.Presses(), (std::vector<std::string>{"q", "w"}));
}

// A hold key down with no event coming (its release lost, or no repeat) gives the keyboard back
// after the idle time (shortened here to 2 s); the keys typed afterwards reach the window again.
TEST_F(X11HoldKeysTest, AHoldWithoutEventsEnds) {
    setenv("ONDIX_TEST_HOLD_IDLE_MS", "2000", 1);
    OtherClient other;
    ASSERT_TRUE(other.open());
    ASSERT_TRUE(other.Focus());
    const bool repeated = other.Repeats();
    other.AutoRepeat(false);
    struct RepeatBack {
        OtherClient& client;
        bool on;
        ~RepeatBack() { client.AutoRepeat(on); }
    } repeatBack{other, repeated};
    InstallHook();
    ASSERT_TRUE(HoldInsert());

    ASSERT_EQ(xdotool({"keydown", "Insert"}), 0);
    ASSERT_TRUE(waitUntil([&] { return insertPresses == 1; }));
    EXPECT_FALSE(other.KeyboardFree());
    EXPECT_TRUE(waitUntil([&] { return other.KeyboardFree(); }, std::chrono::seconds(10)));
    ASSERT_EQ(xdotool({"key", "q"}), 0);
    EXPECT_TRUE(waitUntil([&] { return other.Presses() == std::vector<std::string>{"q"}; }))
        << ::testing::PrintToString(other.Presses());
    ASSERT_EQ(xdotool({"keyup", "Insert"}), 0);
}

}  // namespace

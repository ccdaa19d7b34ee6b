// The X11 hooks under Xvfb: keys and mouse input made with xdotool (XTest) reach the hooks with
// the scan codes, virtual keys and positions the hot-keys and gestures rely on.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "hook_thread.h"
#include "platform/real/keyboard_hold.h"
#include "platform/real/x11/x11_services.h"
#include "x11_test_support.h"

using namespace platform;
using x11test::waitUntil;
using x11test::xdotool;

namespace {

// Lists the events, one to a line, for the messages of failed checks. The longest line, with three
// eight-digit hex values and the extended mark, is 51 characters, so it fits the buffer.
std::string describe(const std::vector<KeyboardEvent>& events) {
    std::string text;
    for (const KeyboardEvent& e : events) {
        char line[80];
        snprintf(line, sizeof line, "\n  msg %#x scan %#x%s vk %#x", e.message, e.scanCode, e.extended ? " ext" : "",
                 e.vkCode);
        text += line;
    }
    return text;
}

// Carries events from the hook callback, which adds them on the hook thread, to the test body,
// which polls from its own thread. Every access takes the mutex. size() and a later events() lock
// separately, so the list may grow between the two calls.
template <class Event>
class EventLog {
public:
    void add(const Event& e) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(e);
    }
    // Returns a copy, so the caller can loop over it while the hook thread goes on adding.
    std::vector<Event> events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    size_t size() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_.size();
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<Event> events_;
};

class X11InputHooksTest : public ::testing::Test {
protected:
    // A fixture member outlives the locals of the test body, so the HookThread teardown that
    // uninstalls the hook still finds this object.
    std::shared_ptr<InputHooks> hooks = makeX11InputHooks();
};

TEST_F(X11InputHooksTest, TypedKeysArriveWithScanCodesAndVirtualKeysInOrder) {
    EventLog<KeyboardEvent> log;
    ThreadId hookThread = 0;
    HookHandle hook = 0;
    // The constructor returns only after the setup has run, so hook can be checked right below.
    // The thread is declared after the log and the handle and therefore destroyed first: its
    // teardown uninstalls the hook while both still exist.
    HookThread thread([&] {
        hookThread = currentThreadId();
        hook = hooks->installKeyboardHook([&](const KeyboardEvent& e) {
            // Events have to be delivered on the thread that installed the hook, not on a reader
            // thread of the back end. hookThread is written and read on that one thread, so it
            // needs no lock.
            EXPECT_EQ(currentThreadId(), hookThread);
            log.add(e);
            return HookResult::Swallow;  // cannot hold keys back: the answer is ignored
        });
    }, [&] { hooks->uninstallHook(hook); });
    ASSERT_NE(hook, 0u);
    EXPECT_FALSE(hooks->canSwallow());

    struct KeyCase {
        const char* keysym;
        std::uint32_t scan;
        bool extended;
        std::uint32_t vk;
    } keys[] = {
        {"Caps_Lock", 0x3A, false, VK_CAPITAL}, {"Caps_Lock", 0x3A, false, VK_CAPITAL},
        {"Insert", 0x52, true, VK_INSERT},      {"F1", 0x3B, false, VK_F1},
        {"F12", 0x58, false, VK_F12},           {"Left", 0x4B, true, VK_LEFT},
        {"Right", 0x4D, true, VK_RIGHT},        {"Up", 0x48, true, VK_UP},
        {"Down", 0x50, true, VK_DOWN},          {"Prior", 0x49, true, VK_PRIOR},
        {"Tab", 0x0F, false, VK_TAB},           {"Control_L", 0x1D, false, VK_CONTROL},
        {"Control_R", 0x1D, true, VK_CONTROL},  {"Shift_L", 0x2A, false, VK_SHIFT},
        {"Escape", 0x01, false, VK_ESCAPE},     {"t", 0x14, false, 'T'},
        {"KP_Add", 0x4E, false, VK_ADD},        {"minus", 0x0C, false, VK_OEM_MINUS},
    };
    // xdotool may press other keys along with the one asked for (Control_L with Control_R):
    // only the asked key's events are looked at.
    std::uint32_t lastTime = 0;
    for (const KeyCase& k : keys) {
        SCOPED_TRACE(k.keysym);
        log.clear();
        // Matches scan code and extended flag together, because the scan code alone does not
        // separate the left from the right Ctrl key: both are 0x1D.
        auto ofKey = [&] {
            std::vector<KeyboardEvent> mine;
            for (const KeyboardEvent& e : log.events())
                if (e.scanCode == k.scan && e.extended == k.extended) mine.push_back(e);
            return mine;
        };
        ASSERT_EQ(xdotool({"key", k.keysym}), 0);
        // Events arrive some time after xdotool has returned, so the test waits for the press and
        // the release before it counts.
        ASSERT_TRUE(waitUntil([&] { return ofKey().size() >= 2; })) << describe(log.events());
        x11test::settle(std::chrono::milliseconds(50));  // a third event would show here
        auto events = ofKey();
        ASSERT_EQ(events.size(), 2u) << describe(log.events());
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(events[i].vkCode, k.vk);
            EXPECT_TRUE(events[i].injected);
            // lastTime is carried from key to key, so times may not run backwards anywhere in the
            // sequence; equal times are allowed.
            EXPECT_GE(events[i].time, lastTime);
            lastTime = events[i].time;
        }
        EXPECT_EQ(events[0].message, WM_KEYDOWN);
        EXPECT_EQ(events[1].message, WM_KEYUP);
    }

    // Holding a key across another: the order of presses and releases is kept, Alt makes
    // system keys, and the held-key state follows.
    log.clear();
    ASSERT_EQ(xdotool({"keydown", "Alt_L", "keydown", "Tab", "keyup", "Tab", "keyup", "Alt_L"}), 0);
    ASSERT_TRUE(waitUntil([&] { return log.size() >= 4; }));
    auto events = log.events();
    // Expected are Alt down, Tab down, Tab up, Alt up. Tab's release is still a system key because
    // Alt is let go only after it. For the last event only the key is checked, not the message.
    ASSERT_EQ(events.size(), 4u) << describe(events);
    EXPECT_EQ(events[0].vkCode, VK_MENU);
    EXPECT_EQ(events[0].message, WM_SYSKEYDOWN);
    EXPECT_EQ(events[1].vkCode, VK_TAB);
    EXPECT_EQ(events[1].message, WM_SYSKEYDOWN);
    EXPECT_EQ(events[2].message, WM_SYSKEYUP);
    EXPECT_EQ(events[3].vkCode, VK_MENU);
    EXPECT_FALSE(hooks->isKeyDown(VK_MENU));
}

// The number pad's 0/Ins key is the navigation Insert (without the extended flag) whatever the
// Num Lock state; xdotool may add Num Lock presses of its own, which are left out here.
TEST_F(X11InputHooksTest, NumberPadInsertIsInsertWithAndWithoutNumLock) {
    EventLog<KeyboardEvent> log;
    HookHandle hook = 0;
    HookThread thread([&] {
        hook = hooks->installKeyboardHook([&](const KeyboardEvent& e) {
            log.add(e);
            return HookResult::Pass;
        });
    }, [&] { hooks->uninstallHook(hook); });
    ASSERT_NE(hook, 0u);

    // Keeps only scan code 0x52 without the extended flag, which leaves out both the Insert key of
    // the navigation block and Num Lock.
    auto padInsertEvents = [&] {
        std::vector<KeyboardEvent> pad;
        for (const KeyboardEvent& e : log.events())
            if (e.scanCode == 0x52 && !e.extended) pad.push_back(e);
        return pad;
    };
    // The order matters: the first round relies on Num Lock being off at the start, and the second
    // switches it on.
    for (const char* numLockState : {"off", "on"}) {
        SCOPED_TRACE(numLockState);
        if (std::string(numLockState) == "on") {
            log.clear();
            ASSERT_EQ(xdotool({"key", "Num_Lock"}), 0);
            // Waits for press and release, so that neither of them turns up late in the log
            // cleared for the pad keys below.
            ASSERT_TRUE(waitUntil([&] { return log.size() >= 2; }));
            EXPECT_EQ(log.events()[0].vkCode, VK_NUMLOCK);
        }
        // Two keysyms of one physical key, without and with Num Lock; both have to come out as
        // VK_INSERT.
        for (const char* keysym : {"KP_Insert", "KP_0"}) {
            SCOPED_TRACE(keysym);
            log.clear();
            ASSERT_EQ(xdotool({"key", keysym}), 0);
            ASSERT_TRUE(waitUntil([&] { return padInsertEvents().size() >= 2; }));
            auto pad = padInsertEvents();
            EXPECT_EQ(pad[0].vkCode, VK_INSERT);
            EXPECT_TRUE(pad[0].isDown());
            EXPECT_EQ(pad[1].vkCode, VK_INSERT);
            EXPECT_FALSE(pad[1].isDown());
        }
    }
    // The lock state belongs to the X display and outlives this test, so it is put back for
    // whatever runs next on that display.
    ASSERT_EQ(xdotool({"key", "Num_Lock"}), 0);  // back to off
}

TEST_F(X11InputHooksTest, MouseButtonsWheelAndRelativeMotionArrive) {
    EventLog<MouseEvent> log;
    std::vector<bool> ctrlAtLeftDown;
    std::mutex ctrlMutex;
    HookHandle hook = 0;
    HookThread thread([&] {
        hook = hooks->installMouseHook([&](const MouseEvent& e) {
            // The Ctrl state is stored before the event is logged. Once the log has reached the
            // awaited size, the entries for those clicks are therefore already in ctrlAtLeftDown.
            if (e.message == WM_LBUTTONDOWN) {
                std::lock_guard<std::mutex> lock(ctrlMutex);
                ctrlAtLeftDown.push_back(hooks->isKeyDown(VK_CONTROL));
            }
            log.add(e);
            return HookResult::Pass;
        });
    }, [&] { hooks->uninstallHook(hook); });
    ASSERT_NE(hook, 0u);

    // Sets the position that every click below has to report.
    ASSERT_EQ(xdotool({"mousemove", "200", "150"}), 0);  // a warp: no motion event
    // One xdotool button and what a click of it has to produce. Wheel buttons give a single
    // message and no press, though X reports them as button press and release; the others give a
    // down and an up message but count as one press.
    struct ClickCase {
        const char* button;
        std::vector<std::uint32_t> messages;
        int wheel;
        std::uint32_t xButton;
        std::uint64_t presses;  // a click is a press of the user's (what it toggles is its doing)
    } clicks[] = {
        {"1", {WM_LBUTTONDOWN, WM_LBUTTONUP}, 0, 0, 1},
        {"3", {WM_RBUTTONDOWN, WM_RBUTTONUP}, 0, 0, 1},
        {"2", {WM_MBUTTONDOWN, WM_MBUTTONUP}, 0, 0, 1},
        {"4", {WM_MOUSEWHEEL}, WHEEL_DELTA, 0, 0},
        {"5", {WM_MOUSEWHEEL}, -WHEEL_DELTA, 0, 0},
        {"6", {WM_MOUSEHWHEEL}, -WHEEL_DELTA, 0, 0},
        {"7", {WM_MOUSEHWHEEL}, WHEEL_DELTA, 0, 0},
        {"8", {WM_XBUTTONDOWN, WM_XBUTTONUP}, 0, 1, 1},
    };
    for (const ClickCase& c : clicks) {
        SCOPED_TRACE(c.button);
        log.clear();
        // The counter is not reset between the cases, so only its growth during this click is
        // compared.
        const std::uint64_t pressesBefore = presses().count;
        ASSERT_EQ(xdotool({"click", c.button}), 0);
        ASSERT_TRUE(waitUntil([&] { return log.size() >= c.messages.size(); }));
        x11test::settle(std::chrono::milliseconds(50));  // a second event would show here
        EXPECT_EQ(presses().count - pressesBefore, c.presses);
        auto events = log.events();
        // Has to stop the test on a mismatch, because the loop below indexes c.messages by the
        // number of events received.
        ASSERT_EQ(events.size(), c.messages.size());
        for (size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].message, c.messages[i]);
            EXPECT_EQ(events[i].point, (Point{200, 150}));
            EXPECT_EQ(events[i].wheelDelta, c.wheel);
            EXPECT_EQ(events[i].xButton, c.xButton);
            EXPECT_TRUE(events[i].injected);
        }
    }

    log.clear();
    // The "--" ends the options, so that -5 is read as a distance. From (200, 150) the pointer
    // goes to (200 + 10, 150 - 5) = (210, 145).
    ASSERT_EQ(xdotool({"mousemove_relative", "--", "10", "-5"}), 0);
    ASSERT_TRUE(waitUntil([&] { return log.size() >= 1; }));
    EXPECT_EQ(log.events()[0].message, WM_MOUSEMOVE);
    EXPECT_EQ(log.events()[0].point, (Point{210, 145}));

    // Ctrl as a held key at the moment of a click.
    log.clear();
    ASSERT_EQ(xdotool({"keydown", "Control_R", "click", "1", "keyup", "Control_R", "click", "1"}), 0);
    // The four are down and up of two clicks; the Ctrl key itself does not show in a log of mouse
    // events.
    ASSERT_TRUE(waitUntil([&] { return log.size() >= 4; }));
    // Declared after the thread and so released before the thread is joined; a callback waiting
    // for this mutex can then still finish.
    std::lock_guard<std::mutex> lock(ctrlMutex);
    ASSERT_GE(ctrlAtLeftDown.size(), 2u);
    // Counted from the end because the click table has already added an entry for button 1. With
    // three entries, index 1 is the click with Ctrl held and index 2 the one after its release.
    EXPECT_TRUE(ctrlAtLeftDown[ctrlAtLeftDown.size() - 2]);
    EXPECT_FALSE(ctrlAtLeftDown.back());
}

TEST_F(X11InputHooksTest, UninstalledHooksHearNothingAndHooksCanComeBack) {
    EventLog<KeyboardEvent> first, second;
    HookHandle a = 0, b = 0;
    // No teardown is passed: this test uninstalls its hooks itself, through runOnThread().
    HookThread thread([&] {
        a = hooks->installKeyboardHook([&](const KeyboardEvent& e) {
            first.add(e);
            return HookResult::Pass;
        });
    });
    ASSERT_NE(a, 0u);
    ASSERT_EQ(xdotool({"key", "F5"}), 0);
    ASSERT_TRUE(waitUntil([&] { return first.size() >= 2; }));
    // Uninstalling runs on the thread that installed the hook. The call has to be finished when it
    // returns, since the next line expects the handle to be gone already.
    runOnThread(thread.id(), [&] { EXPECT_TRUE(hooks->uninstallHook(a)); }, true);
    // A handle that is no longer installed is refused with false.
    EXPECT_FALSE(hooks->uninstallHook(a));

    // The last hook gone ends the reader; a new hook starts it again.
    runOnThread(thread.id(), [&] {
        b = hooks->installKeyboardHook([&](const KeyboardEvent& e) {
            second.add(e);
            return HookResult::Pass;
        });
    }, true);
    ASSERT_NE(b, 0u);
    ASSERT_EQ(xdotool({"key", "F6"}), 0);
    ASSERT_TRUE(waitUntil([&] { return second.size() >= 2; }));
    // The function keys have consecutive codes, so VK_F1 + 5 is F6.
    EXPECT_EQ(second.events()[0].vkCode, std::uint32_t(VK_F1 + 5));
    // Still just the press and release of F5: the F6 events went to the new hook alone.
    EXPECT_EQ(first.size(), 2u);
    runOnThread(thread.id(), [&] { hooks->uninstallHook(b); }, true);
}

}  // namespace

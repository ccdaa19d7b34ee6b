// The fake hooks behave as the system's: newest hook first, on its own thread, a swallow ends the
// chain, and a hook that is gone (or whose thread is) is not called.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "hook_thread.h"
#include "platform/fake/fake_input_hooks.h"

using namespace platform;

namespace {

// Hook callbacks add lines on the hook threads while the test's thread takes them, so both go
// through the lock.
struct Log {
    std::mutex mutex;
    std::vector<std::string> entries;
    void add(const std::string& s) {
        std::lock_guard<std::mutex> lock(mutex);
        entries.push_back(s);
    }
    // Empties the log as it hands it over, so each check sees only what came since the last one.
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(entries, {});
    }
};

TEST(FakeInputHooks, NewestHookFirstEachOnItsThreadAndSwallowEndsTheChain) {
    FakeInputHooks hooks;
    Log log;
    HookHandle older = 0, newer = 0;
    ThreadId olderThread = 0, newerThread = 0;
    HookThread first([&] {
        olderThread = currentThreadId();
        older = hooks.installKeyboardHook([&](const KeyboardEvent& e) {
            log.add("older " + std::to_string(e.vkCode) + (currentThreadId() == olderThread ? " own" : " other"));
            return HookResult::Pass;
        });
    });
    // Set up after the first thread, so its hook is the newer one and is asked first.
    HookThread second([&] {
        newerThread = currentThreadId();
        newer = hooks.installKeyboardHook([&](const KeyboardEvent& e) {
            log.add("newer " + std::to_string(e.vkCode) + (currentThreadId() == newerThread ? " own" : " other"));
            // Only T is swallowed: X shows the whole chain, T shows it ending at the newer hook.
            return e.vkCode == 'T' ? HookResult::Swallow : HookResult::Pass;
        });
    });
    // Both handles are read right after construction, so the test relies on HookThread having run
    // its setup function by then.
    ASSERT_NE(older, 0u);
    ASSERT_NE(newer, 0u);

    // The fake is given scan codes and derives the virtual keys from them: 0x2D becomes X, logged
    // as 88, and 0x14 becomes T, logged as 84.
    EXPECT_EQ(hooks.feedKey(hooks.key(0x2D /* X */, true)), HookResult::Pass);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"newer 88 own", "older 88 own"}));

    EXPECT_EQ(hooks.feedKey(hooks.key(0x14 /* T */, true)), HookResult::Swallow);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"newer 84 own"}));

    auto records = hooks.keyRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].event.vkCode, std::uint32_t('T'));
    EXPECT_EQ(records[1].result, HookResult::Swallow);
    // Event times must rise strictly, even between keys fed back to back.
    EXPECT_LT(records[0].event.time, records[1].event.time);

    // Gone from its own thread: not called again. A hook whose thread has ended passes events on.
    runOnThread(second.id(), [&] { hooks.uninstallHook(newer); }, true);
    // The same key that was swallowed before now gets through to the older hook.
    EXPECT_EQ(hooks.feedKey(hooks.key(0x14, false)), HookResult::Pass);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"older 84 own"}));
    // Ends the thread without uninstalling its hook, so the next key finds a hook whose thread is
    // gone.
    first.stop();
    EXPECT_EQ(hooks.feedKey(hooks.key(0x14, true)), HookResult::Pass);
    EXPECT_TRUE(log.take().empty());
    EXPECT_FALSE(hooks.uninstallHook(newer));
}

TEST(FakeInputHooks, MouseEventsReachOnlyMouseHooks) {
    FakeInputHooks hooks;
    Log log;
    HookThread thread([&] {
        hooks.installKeyboardHook([&](const KeyboardEvent&) {
            log.add("key");
            return HookResult::Pass;
        });
        hooks.installMouseHook([&](const MouseEvent& e) {
            log.add("mouse " + std::to_string(e.message) + " " + std::to_string(e.wheelDelta));
            return e.message == WM_LBUTTONDOWN ? HookResult::Swallow : HookResult::Pass;
        });
    });
    EXPECT_EQ(hooks.feedMouse(hooks.mouse(WM_LBUTTONDOWN, {5, 6})), HookResult::Swallow);
    EXPECT_EQ(hooks.feedMouse(hooks.mouse(WM_MOUSEWHEEL, {5, 6}, -120)), HookResult::Pass);
    // 513 is WM_LBUTTONDOWN and 522 is WM_MOUSEWHEEL. No "key" entry appears, so the keyboard hook
    // on the same thread was left out.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"mouse 513 0", "mouse 522 -120"}));
    EXPECT_EQ(hooks.keyboardHookCount(), 1);
    EXPECT_EQ(hooks.mouseHookCount(), 1);
    auto records = hooks.mouseRecords();
    // The swallowed click is recorded as well as the wheel event that passed.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].event.point, (Point{5, 6}));
}

TEST(FakeInputHooks, HeldKeysFollowTheEvents) {
    FakeInputHooks hooks;
    // Both Ctrl keys share scan code 0x1D, and the third argument tells the right one from the
    // left. The two are tracked apart, so VK_CONTROL counts as down until both have been released.
    hooks.feedKey(hooks.key(0x1D, true));         // left Ctrl
    hooks.feedKey(hooks.key(0x1D, true, true));   // right Ctrl
    hooks.feedKey(hooks.key(0x1D, false));
    EXPECT_TRUE(hooks.isKeyDown(VK_CONTROL)) << "the right Ctrl is still held";
    hooks.feedKey(hooks.key(0x1D, false, true));
    EXPECT_FALSE(hooks.isKeyDown(VK_CONTROL));

    // The held state can also be set directly, without feeding an event.
    hooks.setKeyDown(VK_SHIFT, true);
    EXPECT_TRUE(hooks.isKeyDown(VK_SHIFT));
    hooks.setKeyDown(VK_SHIFT, false);
    EXPECT_FALSE(hooks.isKeyDown(VK_SHIFT));
}

}  // namespace

/*
 * Feeds made-up key and mouse events to the fake hooks and reports whether the hooks keep each one
 * back. Start must come first, since it waits until both hooks are in place. Type and Mouse end in
 * Settle, which waits for the action queues before it pumps the GUI thread, so one call's effects
 * are over before the next call.
 */
#include "hooks_fixture.h"

#include <chrono>

#include "features/input/HookActionQueue.h"
#include "key_script.h"
#include "shell/app/ThreadEvents.h"

namespace hookstest {

using featurestest::PumpUntil;

ScreenFeatureController& HooksTest::Start() {
    controller = ScreenFeatureController::GetInstance();
    EXPECT_TRUE(PumpUntil([&] { return env.events.Has(CONDUCTOR_EVT_REFRESH_SCREEN_PANEL); }));
    EXPECT_TRUE(PumpUntil([&] { return env.hooks->keyboardHookCount() == 1 && env.hooks->mouseHookCount() == 1; }));
    // Drops the events of the start, so that a test finds only those it causes itself.
    env.events.Clear();
    return *controller;
}

void HooksTest::TearDown() {
    if (controller) controller->Close();
    featurestest::Pump();
}

std::string HooksTest::Type(const std::string& script) {
    std::string fates;
    for (const platform::KeyboardEvent& e : KeyEvents(script, clock_)) {
        if (!fates.empty()) fates += " ";
        fates += env.hooks->feedKey(e) == platform::HookResult::Swallow ? "S" : "P";
        // Time runs on across calls, as a second script must not begin before the first one ended.
        clock_ = e.time;
    }
    clock_ += 1000;  // the next script's keys are no double press of this one's
    Settle();
    return fates;
}

bool HooksTest::Mouse(std::uint32_t message, platform::Point point, int wheelDelta) {
    const bool kept = env.hooks->feedMouse(env.hooks->mouse(message, point, wheelDelta)) == platform::HookResult::Swallow;
    Settle();
    return kept;
}

void HooksTest::Settle() {
    using namespace std::chrono_literals;
    EXPECT_TRUE(KeyboardHookActions().WaitIdle(10s));
    EXPECT_TRUE(MouseHookActions().WaitIdle(10s));
    featurestest::Pump();
}

int HooksTest::StoredOr(const std::string& key, int absent) {
    int value = 0;
    return env.Stored(key, value) ? value : absent;
}

}  // namespace hookstest

// The controller's timers (window follow, and the reader's pointer, event-queue and text-queue timers)
// sleep while nothing happens, are woken by the work that comes (a pointer move, a drag, a focus or
// caret entry) and sleep again once it is done. The fake timer queues run the ticks on the test
// thread when the test moves their clock. Each test runs in a process of its own.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "features/largertext/OndixLargerText.h"
#include "hooks_fixture.h"
#include "platform/fake/fixtures_automation.h"

using featurestest::PumpUntil;
using hookstest::HooksTest;

namespace {

using TimerOf = QueueTimer ScreenFeatureController::*;

struct NamedTimer {
    const char* name;
    TimerOf timer;
};

const NamedTimer kTimers[] = {
    {"window follow", &ScreenFeatureController::followTimer},
    {"pointer reading", &ScreenFeatureController::pointerReadingTimer},
    {"event queue", &ScreenFeatureController::eventQueueTimer},
    {"text queue", &ScreenFeatureController::textQueueTimer},
};

class SleepingTimersTest : public HooksTest {
protected:
    void SetUp() override {
        platform::fixtures::addEditor(*env.automation);
        env.screen->setCursor({200, 200});
        ScreenFeatureController& c = Start();
        ASSERT_TRUE(PumpUntil([&] { return c.ReaderTimersExist(); }));
        // An output that reads, under the pointer too.
        c.largerTextOn = true;
        c.LargerTextOn(false, false);
        OndixLargerText* text = c.largerText;
        ASSERT_NE(text, nullptr);
        text->readingMode = 7;
    }

    platform::FakeTimerQueues::TimerRecord Record(TimerOf timer) {
        return env.timers->timer((controller->*timer).timer.load());
    }
    // The timers that are not asleep, by name.
    std::vector<std::string> Awake() {
        std::vector<std::string> awake;
        for (const NamedTimer& t : kTimers)
            if (!Record(t.timer).asleep) awake.push_back(t.name);
        return awake;
    }
    platform::ElementPtr Element(const std::wstring& key) {
        return env.automation->elementFor(env.automation->node(key));
    }
};

TEST_F(SleepingTimersTest, NothingHappeningLeavesEveryTimerAsleep) {
    // The start's own work (larger text reads under the pointer once more) is done in a few ticks.
    env.timers->advance(1000);
    EXPECT_EQ(Awake(), std::vector<std::string>{});
    for (const NamedTimer& t : kTimers) EXPECT_NE(Record(t.timer).handle, 0u) << t.name;

    // A minute more of nothing: not one tick.
    std::vector<std::uint64_t> ticks;
    for (const NamedTimer& t : kTimers) ticks.push_back(Record(t.timer).ticks);
    env.timers->advance(60000);
    for (std::size_t i = 0; i < std::size(kTimers); ++i)
        EXPECT_EQ(Record(kTimers[i].timer).ticks, ticks[i]) << kTimers[i].name;
}

TEST_F(SleepingTimersTest, WorkWakesItsTimerAtOnceAndItSleepsAgainOnceDone) {
    ScreenFeatureController& c = *controller;
    struct Case {
        const char* name;
        std::function<void()> queueWork;
        TimerOf timer;
        std::function<void()> after;  // what ends the user's part of the work
    };
    const std::vector<Case> cases = {
        {"pointer move", [&] { Mouse(platform::WM_MOUSEMOVE, {210, 200}); }, &ScreenFeatureController::pointerReadingTimer,
         [] {}},
        {"focus entry", [&] { c.PushEventQueue(Element(L"editor.text"), 0); }, &ScreenFeatureController::eventQueueTimer,
         [] {}},
        {"caret entry", [&] { c.PushTextQueue(Element(L"editor.text"), 1); }, &ScreenFeatureController::textQueueTimer,
         [] {}},
        {"drag with the program key and Ctrl",
         [&] {
             Type("Caps+ Ctrl+");
             Mouse(platform::WM_MOUSEMOVE, {220, 200});
         },
         &ScreenFeatureController::followTimer, [&] { Type("Ctrl- Caps-"); }},
    };
    env.timers->advance(1000);
    for (const Case& test : cases) {
        ASSERT_EQ(Awake(), std::vector<std::string>{}) << test.name;
        const std::uint64_t ticks = Record(test.timer).ticks;
        test.queueWork();
        EXPECT_FALSE(Record(test.timer).asleep) << test.name;
        env.timers->advance(0);  // due at once, not a period later
        EXPECT_GT(Record(test.timer).ticks, ticks) << test.name;
        test.after();
        env.timers->advance(1000);
        EXPECT_EQ(Awake(), std::vector<std::string>{}) << test.name;
    }
    // The window-follow step moved nothing: no foreground window. The readings were made.
    EXPECT_TRUE(PumpUntil([&] { return !c.pointerMoved && !c.dragRequested; }));
}

// Moves that come while the pointer reader ticks leave its period alone: one reading a tick however
// many moves come, and its sleep once they stop.
TEST_F(SleepingTimersTest, MovesWhileThePointerReaderTicksKeepItsPeriod) {
    env.timers->advance(1000);
    const TimerOf pointer = &ScreenFeatureController::pointerReadingTimer;
    Mouse(platform::WM_MOUSEMOVE, {230, 200});
    env.timers->advance(0);
    const std::uint64_t ticks = Record(pointer).ticks;
    const std::uint64_t changes = Record(pointer).changes;
    for (int i = 0; i < 5; ++i) Mouse(platform::WM_MOUSEMOVE, {231 + i, 200});
    EXPECT_EQ(Record(pointer).changes, changes);  // ticking: no move pulled its tick forward
    env.timers->advance(15);
    EXPECT_EQ(Record(pointer).ticks, ticks);
    env.timers->advance(1);
    EXPECT_EQ(Record(pointer).ticks, ticks + 1);
    env.timers->advance(1000);
    EXPECT_TRUE(Record(pointer).asleep);
}

}  // namespace

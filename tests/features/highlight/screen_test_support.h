// What the window tests of the screen features on a virtual screen share (the highlights here, the
// screen text recognition in tests/features/recognition): the platform services (the real X11 windows,
// screen, capture and timers; fakes for the rest), a wait that keeps the GUI thread's work
// flowing, screen pictures with their pixels, and a plain window to lay under what is tested.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <wx/colour.h>
#include <wx/frame.h>

#include "platform/fake/fake_automation.h"
#include "platform/screen/screen_capture.h"
#include "platform/core/timer_queue.h"
#include "test_support.h"

namespace screentest {

// The real timer queues, counting what the program does with them: timers alive per queue, the
// most that were ever alive at once, and deletes of timers that were no longer there.
class CountingTimerQueues : public platform::TimerQueues {
public:
    CountingTimerQueues() : real_(platform::makeThreadTimerQueues()) {}
    using TimerQueues::createTimer;
    platform::TimerQueueHandle createQueue() override { return real_->createQueue(); }
    bool deleteQueue(platform::TimerQueueHandle queue, bool wait) override;
    platform::TimerHandle createTimer(platform::TimerQueueHandle queue, platform::TimerCallback callback,
                                      std::uint32_t dueMs, std::uint32_t periodMs, std::uint32_t flags) override;
    bool deleteTimer(platform::TimerQueueHandle queue, platform::TimerHandle timer, bool wait) override;
    bool changeTimer(platform::TimerQueueHandle queue, platform::TimerHandle timer, std::uint32_t dueMs,
                     std::uint32_t periodMs) override {
        return real_->changeTimer(queue, timer, dueMs, periodMs);
    }
    bool wakeTimer(platform::TimerQueueHandle queue, platform::TimerHandle timer, std::uint32_t dueMs) override {
        return real_->wakeTimer(queue, timer, dueMs);
    }

    int Live(platform::TimerQueueHandle queue) const;
    int MostLive(platform::TimerQueueHandle queue) const;
    int FailedDeletes(platform::TimerQueueHandle queue) const;

private:
    std::shared_ptr<platform::TimerQueues> real_;
    mutable std::mutex mutex_;
    std::map<platform::TimerQueueHandle, int> live_, mostLive_, failedDeletes_;
};

// The services of one test process, installed before any window is made; a settings folder of its
// own with the configuration lock made.
class ScreenTestEnv {
public:
    ScreenTestEnv();
    ~ScreenTestEnv();

    testsupport::TempDir dir{"ondix-screen"};
    std::shared_ptr<CountingTimerQueues> timers = std::make_shared<CountingTimerQueues>();
    std::shared_ptr<platform::FakeAutomation> automation = std::make_shared<platform::FakeAutomation>();
};

// The environment of the running test process (made by the tests' main).
extern ScreenTestEnv* gEnv;

// Lets the GUI thread run its queued work until `pred` holds or `timeout` passes.
bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Lets the GUI thread run for a while (for pictures that should not change).
void PumpFor(std::chrono::milliseconds time);

// The whole screen as it is shown now; empty when it cannot be read.
platform::BgraImage CaptureScreen();
wxColour PixelAt(const platform::BgraImage& image, int x, int y);
// Saves a picture as PNG under the folder ONDIX_SCREENSHOT_DIR names (for a person to look at).
void SaveScreenshot(const platform::BgraImage& image, const std::string& name);

// The smallest rectangle holding every pixel of `area` that differs from `background`; empty when
// there is none.
platform::Rect BoundsOfOtherPixels(const platform::BgraImage& image, const platform::Rect& area,
                                   const wxColour& background);

// A borderless window of one colour, shown at once.
wxFrame* ShowPlainWindow(const wxColour& colour, const platform::Rect& rect);

bool SameColour(const wxColour& a, const wxColour& b, int tolerance = 2);

}  // namespace screentest

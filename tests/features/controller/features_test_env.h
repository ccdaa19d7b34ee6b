// What the window tests of the screen features share: fake platform services installed for one
// test process, a settings folder of its own, a thread-event target that records what the features
// queue for the GUI thread, and a wait that keeps the GUI thread's events flowing.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <wx/event.h>

#include "platform/fake/fake_audio_ducking.h"
#include "platform/fake/fake_automation.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_input_hooks.h"
#include "platform/fake/fake_magnification.h"
#include "platform/fake/fake_paths.h"
#include "platform/fake/fake_screen.h"
#include "platform/fake/fake_timer_queue.h"
#include "platform/fake/fake_win_events.h"
#include "platform/fake/fake_windows.h"
#include "test_support.h"

namespace featurestest {

// Records the thread events queued on it (id and integer), from any thread.
class RecordingEventTarget : public wxEvtHandler {
public:
    struct Event {
        int id;
        int value;
    };
    void QueueEvent(wxEvent* event) override;
    std::vector<Event> Events() const;
    bool Has(int id) const;
    // The states of the indicator events (42), in order.
    std::vector<int> IndicatorStates() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

// The fake desktop, noting for every attach to the input desktop (the first step of the WinEvent
// and UI Automation threads, and the work of a desktop switch) whether the controller was published
// by then; attaches can be held until the test lets them go.
class TestDesktop : public platform::FakeDesktop {
public:
    bool attachThreadToInputDesktop() override;
    // False when some attach came before the controller was published.
    bool PublishedAtEveryAttach() const { return !unpublishedAttach_; }
    // While held, an attach waits; `Waiting` tells that one does.
    void Hold(bool hold);
    bool Waiting() const { return waiting_; }

private:
    std::atomic<bool> unpublishedAttach_{false};
    std::atomic<bool> waiting_{false};
    std::mutex holdMutex_;
    std::condition_variable released_;
    bool held_ = false;
};

// Lets the GUI thread run its queued work until `pred` holds or `timeout` passes (stretched by
// ONDIX_WAIT_SCALE in the sanitized builds).
bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Runs the GUI thread's queued work that is due now.
void Pump();

// The environment of one test process: fakes installed, a settings folder under a temporary
// folder with the configuration lock made, and the recording thread-event target in place.
// `withSpeech` puts OndixHelper into the fake program folder and uses real timers, so that the
// speech engine can be built and heard on an ALSA file device the test makes.
class FeaturesTestEnv {
public:
    explicit FeaturesTestEnv(bool withSpeech = false);
    ~FeaturesTestEnv();

    std::string programFolder() const { return dir_ / "bin"; }
    // Writes a setting before the controller starts.
    void Store(const std::string& key, int value);
    // Reads a number setting; false when it is absent.
    bool Stored(const std::string& key, int& value) const;

    testsupport::TempDir dir_;
    std::shared_ptr<platform::FakePaths> paths = std::make_shared<platform::FakePaths>();
    std::shared_ptr<platform::FakeTimerQueues> timers = std::make_shared<platform::FakeTimerQueues>();
    std::shared_ptr<TestDesktop> desktop = std::make_shared<TestDesktop>();
    std::shared_ptr<platform::FakeWinEvents> winEvents = std::make_shared<platform::FakeWinEvents>();
    std::shared_ptr<platform::FakeAutomation> automation = std::make_shared<platform::FakeAutomation>();
    std::shared_ptr<platform::FakeInputHooks> hooks = std::make_shared<platform::FakeInputHooks>();
    std::shared_ptr<platform::FakeWindows> windows = std::make_shared<platform::FakeWindows>();
    std::shared_ptr<platform::FakeScreen> screen = std::make_shared<platform::FakeScreen>();
    std::shared_ptr<platform::FakeMagnification> magnification = std::make_shared<platform::FakeMagnification>();
    std::shared_ptr<platform::FakeAudioDucking> ducking = std::make_shared<platform::FakeAudioDucking>();
    RecordingEventTarget events;
    bool realTimers = false;
};

}  // namespace featurestest

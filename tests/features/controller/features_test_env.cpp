/*
 * Installs the fake services in the constructor and gives tests the means to observe the features
 * from the GUI thread. Events queued from other threads land in a list under a mutex, and a test
 * usually waits with PumpUntil for a condition on that list. Desktop attaches pass through a gate
 * that a test can close to freeze the attaching thread. The services are process-wide, so one
 * environment at a time makes sense.
 */
#include "features_test_env.h"

#include <thread>

#include <unistd.h>

#include <wx/app.h>

#include "features/controller/ScreenFeatureController.h"
#include "platform/core/audio_ducking.h"
#include "platform/automation/automation.h"
#include "platform/core/desktop.h"
#include "platform/screen/input_hooks.h"
#include "platform/screen/magnification.h"
#include "platform/core/paths.h"
#include "platform/screen/screen.h"
#include "platform/core/timer_queue.h"
#include "platform/automation/win_events.h"
#include "platform/screen/windows.h"
#include "shell/config/ConfigStore.h"
#include "shell/app/ThreadEvents.h"

namespace featurestest {

void RecordingEventTarget::QueueEvent(wxEvent* event) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Other kinds of event are dropped unrecorded.
        if (auto* threadEvent = dynamic_cast<wxThreadEvent*>(event))
            events_.push_back({threadEvent->GetId(), threadEvent->GetInt()});
    }
    // QueueEvent owns the event it is given, recorded or not.
    delete event;
}

std::vector<RecordingEventTarget::Event> RecordingEventTarget::Events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

bool RecordingEventTarget::Has(int id) const {
    // Events() returns a copy, so the scan runs without the mutex and queuing threads are not held
    // up.
    for (const Event& e : Events())
        if (e.id == id) return true;
    return false;
}

std::vector<int> RecordingEventTarget::IndicatorStates() const {
    std::vector<int> states;
    for (const Event& e : Events())
        if (e.id == CONDUCTOR_EVT_SHOW_INDICATOR) states.push_back(e.value);
    return states;
}

void RecordingEventTarget::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
}

bool TestDesktop::attachThreadToInputDesktop() {
    // Tested before the gate, so a held attach is judged by the moment it arrived, not by when it
    // was let go. The flag is never reset.
    if (!ScreenFeatureController::Published()) unpublishedAttach_ = true;
    {
        std::unique_lock<std::mutex> lock(holdMutex_);
        // Set under the mutex that the wait releases, so once Waiting() is true a later
        // Hold(false) cannot slip in before the wait.
        waiting_ = held_;
        released_.wait(lock, [this] { return !held_; });
        waiting_ = false;
    }
    return FakeDesktop::attachThreadToInputDesktop();
}

void TestDesktop::Hold(bool hold) {
    {
        std::lock_guard<std::mutex> lock(holdMutex_);
        held_ = hold;
    }
    released_.notify_all();
}

void Pump() {
    if (wxTheApp) {
        wxTheApp->ProcessPendingEvents();
        // With true, a Yield inside another Yield returns quietly instead of asserting.
        wxTheApp->Yield(true);
    }
}

bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    // Stretched where the code under test runs slower (the sanitized builds).
    auto end = std::chrono::steady_clock::now() + testsupport::scaledBound(timeout);
    for (;;) {
        Pump();
        if (pred()) return true;
        // Checked after `pred`, so even a timeout of 0 pumps and tests once.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

FeaturesTestEnv::FeaturesTestEnv(bool withSpeech) : dir_("ondix-features") {
    testsupport::makeDirs(dir_ / "data/Ondix");
    testsupport::makeDirs(programFolder());
    paths->setLocalAppDataFolder(dir_ / "data");
    paths->setExecutablePath(programFolder() + "/Ondix");
    if (withSpeech) {
        // The program folder holds OndixHelper as the installed program's does.
        const std::string library = testsupport::binDir() + "/libOndixHelper.so";
        if (symlink(library.c_str(), (programFolder() + "/libOndixHelper.so").c_str()) != 0) perror("symlink");
        // Has to be set before the choice of timer queues below; `timers` is then not installed.
        realTimers = true;
    }
    platform::setPaths(paths);
    if (realTimers) platform::setTimerQueues(platform::makeThreadTimerQueues());
    else platform::setTimerQueues(timers);
    platform::setDesktop(desktop);
    platform::setWinEvents(winEvents);
    platform::setAutomation(automation);
    platform::setInputHooks(hooks);
    platform::setWindows(windows);
    platform::setScreen(screen);
    platform::setMagnification(magnification);
    platform::setAudioDucking(ducking);
    CreateConfigLock();
    SetThreadEventTarget(&events);
}

FeaturesTestEnv::~FeaturesTestEnv() {
    // `events` is destroyed after this body, so the target is detached first.
    SetThreadEventTarget(nullptr);
    DeleteConfigLock();
}

void FeaturesTestEnv::Store(const std::string& key, int value) { WriteConfigLong(key, value); }

bool FeaturesTestEnv::Stored(const std::string& key, int& value) const {
    std::int32_t read = 0;
    // An absent key leaves `value` untouched.
    if (!ReadConfigLong(key, read, 0)) return false;
    value = read;
    return true;
}

}  // namespace featurestest

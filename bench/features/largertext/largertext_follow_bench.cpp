// The CPU share of the larger-text window's 16 ms follow timer at rest, on a virtual X screen.
//
// The controller runs on fake platform services except the timers (real, one thread each), the
// pointer position and our own windows (X11), with the toolkit's event loop on the main thread as in
// the program. The window's follow callback runs on a timer of the bench's own (16 ms, same flags),
// so that the CPU time of exactly that timer's thread can be read. For 4 s each:
//  - larger text on, nothing to show: the tick is one try-lock;
//  - larger text on, a text shown, the pointer still: each tick also has the GUI thread place the
//    window (one pointer query, no move).
// Printed: the CPU share of the timer thread and of the GUI thread, the GUI thread's share against
// a reference run with larger text off, and the cost of one tick at rest and of one placement step.
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/timer.h>

#include "features/largertext/OndixLargerText.h"
#include "features/controller/ScreenFeatureController.h"
#include "platform/core/audio_ducking.h"
#include "platform/automation/automation.h"
#include "platform/core/desktop.h"
#include "platform/fake/fake_audio_ducking.h"
#include "platform/fake/fake_automation.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_input_hooks.h"
#include "platform/fake/fake_magnification.h"
#include "platform/fake/fake_paths.h"
#include "platform/fake/fake_win_events.h"
#include "platform/screen/input_hooks.h"
#include "platform/screen/magnification.h"
#include "platform/core/paths.h"
#include "platform/real/x11/x11_services.h"
#include "platform/screen/screen.h"
#include "platform/core/timer_queue.h"
#include "platform/automation/win_events.h"
#include "platform/screen/windows.h"
#include "shell/config/ConfigStore.h"
#include "test_support.h"

namespace {

double ClockSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The follow timer's thread: its CPU clock, known from its first tick.
std::atomic<bool> followClockKnown{false};
clockid_t followClock;

struct Shares {
    double timerThread = 0;  // percent of one core
    double guiThread = 0;
};

// Runs the toolkit's event loop for `seconds`; the CPU shares of the follow timer's thread and of
// the GUI thread (this one), in percent of one core.
Shares RunFor(double seconds) {
    wxTimer stop;
    stop.Bind(wxEVT_TIMER, [](wxTimerEvent&) { wxEventLoopBase::GetActive()->Exit(); });
    const auto t0 = std::chrono::steady_clock::now();
    const bool timer = followClockKnown;
    const double f0 = timer ? ClockSeconds(followClock) : 0;
    const double g0 = ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
    stop.StartOnce(static_cast<int>(seconds * 1000));
    wxEventLoop loop;
    loop.Run();
    const double f1 = timer ? ClockSeconds(followClock) : 0;
    const double g1 = ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return {100.0 * (f1 - f0) / wall, 100.0 * (g1 - g0) / wall};
}

// Nanoseconds per call of `step`, over `count` calls.
double NanosPerCall(int count, const std::function<void()>& step) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) step();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / count;
}

}  // namespace

int main(int argc, char** argv) {
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::printf("no display: nothing measured\n");
        return 0;
    }
    testsupport::TempDir dir("ondix-largertext-bench");
    testsupport::makeDirs(dir / "data/Ondix");
    auto paths = std::make_shared<platform::FakePaths>();
    paths->setLocalAppDataFolder(dir / "data");
    paths->setExecutablePath(dir / "Ondix");  // no OndixHelper beside it: no speech engine
    platform::setPaths(paths);
    platform::setTimerQueues(platform::makeThreadTimerQueues());
    platform::setScreen(platform::makeX11Screen());
    platform::setWindows(platform::makeX11Windows());
    platform::setDesktop(std::make_shared<platform::FakeDesktop>());
    platform::setWinEvents(std::make_shared<platform::FakeWinEvents>());
    platform::setAutomation(std::make_shared<platform::FakeAutomation>());
    platform::setInputHooks(std::make_shared<platform::FakeInputHooks>());
    platform::setMagnification(std::make_shared<platform::FakeMagnification>());
    platform::setAudioDucking(std::make_shared<platform::FakeAudioDucking>());
    CreateConfigLock();
    WriteConfigLong("/Text/autoHide", 0);  // the text stays up while it is measured

    ScreenFeatureController* controller = ScreenFeatureController::GetInstance();
    OndixLargerText* window = controller->largerText;
    RunFor(0.5);  // settle: the worker threads start

    const Shares reference = RunFor(4);
    std::printf("larger text off (reference): GUI thread %.3f %% of one core\n", reference.guiThread);

    controller->largerTextOn = true;
    controller->LargerTextOn(false, false);
    window->ResetContent();
    // The window's own follow timer gives way to one of ours with the same callback and period.
    auto timers = platform::timerQueues();
    timers->deleteTimer(window->timerQueue, window->followTimer, true);
    const platform::TimerQueueHandle queue = timers->createQueue();
    timers->createTimer(queue, platform::TimerCallback([] {
        if (!followClockKnown) {
            pthread_getcpuclockid(pthread_self(), &followClock);
            followClockKnown = true;
        }
        OnLargerTextFollowTimer();
    }), 0, 16, platform::WT_EXECUTELONGFUNCTION | platform::WT_TRANSFER_IMPERSONATION | platform::WT_EXECUTEINUITHREAD);
    RunFor(0.3);

    auto report = [&](const char* what, const Shares& shares) {
        std::printf("%-34s follow timer thread %.3f %%, GUI thread %.3f %% (ratio to reference %.2f)\n", what,
                    shares.timerThread, shares.guiThread,
                    reference.guiThread > 0 ? shares.guiThread / reference.guiThread : 0.0);
    };
    report("on, nothing to show:", RunFor(4));

    controller->ShowLargerText(L"Larger text at rest", 1, -1, L"button", true, false);
    RunFor(0.3);
    const bool shown = window->IsWindowShown();
    report(shown ? "on, text shown, pointer still:" : "on, text NOT shown (failed):", RunFor(4));

    // One tick with nothing to do (the timer thread's whole work at rest), and one placement step on
    // the GUI thread while the window is shown.
    window->ResetContent();
    RunFor(0.1);
    const double tick = NanosPerCall(200000, [&] { window->FollowTick(); });
    controller->ShowLargerText(L"Larger text at rest", 1, -1, L"button", true, false);
    RunFor(0.3);
    const double step = NanosPerCall(2000, [&] { window->FollowStep(); });
    std::printf("one tick at rest %.0f ns (%.5f %% of a 16 ms period); one placement step %.1f us (%.3f %%)\n",
                tick, 100.0 * tick / 16e6, step / 1000.0, 100.0 * step / 16e6);

    timers->deleteQueue(queue, true);
    controller->Close();
    RunFor(0.1);
    DeleteConfigLock();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}

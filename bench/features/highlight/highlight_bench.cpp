// The pointer highlight's cost on a virtual X screen: the time of one 16 ms follow step (the
// pointer read, the stacking test and, when the pointer moved, the placement), and the CPU share
// of the running highlight with the pointer at rest and moving, set against the same process with
// the highlight off (the reference). The X server's share is shown too: each step asks it twice.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include <wx/app.h>
#include <wx/init.h>

#include "features/highlight/OndixCursor.h"
#include "features/controller/ScreenFeatureController.h"
#include "platform/screen/screen.h"
#include "process_cpu.h"
#include "tests/features/highlight/screen_test_support.h"

namespace {

ScreenFeatureController* gController = nullptr;

// One follow step as its timer runs it, the window shown and the pointer still.
void BM_FollowStepAtRest(benchmark::State& state) {
    OndixCursor* cursor = gController->pointerHighlight;
    platform::screen()->setCursorPosition({640, 400});
    cursor->ShowHighlight();  // shown, without its own timer
    screentest::PumpFor(std::chrono::milliseconds(100));
    for (auto _ : state) OnPointerHighlightTimer();
    cursor->HideHighlight();
    screentest::PumpFor(std::chrono::milliseconds(50));
}
BENCHMARK(BM_FollowStepAtRest)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

struct Share {
    double process = 0, server = 0;
};

// Four seconds with the GUI thread's loop running, the pointer still or moving in a circle.
Share Measure(bool moving, long server) {
    screentest::PumpFor(std::chrono::milliseconds(300));  // settle
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = testsupport::ProcessCpuSeconds(), s0 = server ? testsupport::ProcessCpuSeconds(server) : 0;
    for (int i = 0; std::chrono::steady_clock::now() - t0 < std::chrono::seconds(4); ++i) {
        if (moving) {
            const double a = i * 0.05;
            platform::screen()->setCursorPosition({640 + int(300 * std::cos(a)), 400 + int(200 * std::sin(a))});
        }
        screentest::PumpFor(std::chrono::milliseconds(16));
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    Share share;
    share.process = 100.0 * (testsupport::ProcessCpuSeconds() - c0) / wall;
    if (server) share.server = 100.0 * (testsupport::ProcessCpuSeconds(server) - s0) / wall;
    return share;
}

void PrintShares() {
    const long server = testsupport::XServerPid();
    ScreenFeatureController& c = *gController;
    platform::screen()->setCursorPosition({640, 400});
    const Share off = Measure(false, server);
    c.highlightOn = true;
    c.HighlightOn(false, false);
    const Share rest = Measure(false, server);
    const Share moving = Measure(true, server);
    c.highlightOn = false;
    c.HighlightOff(false);
    const Share offMoving = Measure(true, server);

    std::printf("\nCPU share of one core, 4 s each (process / X server):\n");
    std::printf("  highlight off, pointer still:   %5.2f %% / %5.2f %%  (reference)\n", off.process, off.server);
    std::printf("  highlight on,  pointer still:   %5.2f %% / %5.2f %%\n", rest.process, rest.server);
    std::printf("  highlight off, pointer moving:  %5.2f %% / %5.2f %%  (reference)\n", offMoving.process,
                offMoving.server);
    std::printf("  highlight on,  pointer moving:  %5.2f %% / %5.2f %%\n", moving.process, moving.server);
    std::printf("  the follow timer at rest adds %.2f %% of a core to the process and %.2f %% to the X server\n",
                rest.process - off.process, rest.server - off.server);
}

}  // namespace

int main(int argc, char** argv) {
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::printf("no display: nothing measured\n");
        return 0;
    }
    {
        screentest::ScreenTestEnv env;
        gController = ScreenFeatureController::GetInstance();
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        PrintShares();
        gController->Close();
        screentest::PumpFor(std::chrono::milliseconds(100));
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}

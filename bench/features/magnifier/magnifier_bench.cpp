// Magnifier frame time and CPU share on a virtual X screen (run with ONDIX_SCREEN=1920x1080x24 for
// the figures of a full-HD screen).
//
// A desktop-like scene of windows is drawn first. Then:
//  - the time of one lens update (400 x 225 and 1600 x 900, factor 2) and of one full-screen update
//    (factor 2), each with nearest and bilinear scaling; an update ends with a round trip, so the
//    time includes the X server's work;
//  - the CPU share at the 16 ms tick: the magnifier runs with its own host thread and timer for a
//    few seconds, and the CPU time of this process and of the X server is set against the time
//    that passed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "features/magnifier/OndixMagnifier.h"
#include "platform/core/desktop.h"
#include "platform/screen/magnification.h"
#include "platform/real/x11/x11_services.h"
#include "platform/core/timer_queue.h"
#include "process_cpu.h"
#include "tests/features/magnifier/x11_test_screen.h"

namespace {

magnifiertest::TestScreen* gScreen = nullptr;

// Windows of various sizes over the whole screen, each with its own content.
void drawScene(magnifiertest::TestScreen& screen) {
    const int w = screen.width(), h = screen.height();
    screen.createPatternWindow(0, 0, w, h, [](int x, int y) { return ((x / 32 + y / 32) % 2) ? 0x303840u : 0x405060u; });
    for (int i = 0; i < 11; ++i) {
        const int ww = 300 + 60 * i, wh = 200 + 40 * i;
        const int x = (97 * i) % std::max(1, w - ww), y = (61 * i) % std::max(1, h - wh);
        const std::uint32_t tint = 0x102030u * std::uint32_t(i + 1);
        screen.createPatternWindow(x, y, ww, wh, [tint](int px, int py) {
            return (tint + std::uint32_t(px * 3 + py * 5)) & 0xFFFFFFu;
        });
    }
}

struct Lens {
    std::shared_ptr<platform::Magnification> mag = platform::magnification();
    platform::MagnifierWindow frame = 0, lens = 0;
    int w, h;

    Lens(int width, int height, bool smooth) : w(width), h(height) {
        frame = mag->createFrame(0x009FE3);
        lens = mag->createLens(frame, 3, 3, w, h, false);
        mag->setLensTransform(lens, 2.0f, 2.0f);
        mag->setLensSmoothing(lens, smooth);
        mag->setWindowRegion(lens, platform::RegionShape::RoundedRectangle, w - 1, h - 1, 30, 30);
        mag->setWindowRegion(frame, platform::RegionShape::RoundedRectangle, w + 5, h + 5, 30, 30);
        mag->showFrame(frame, true);
    }
    ~Lens() { mag->destroyFrame(frame); }

    // One update as the tracking step makes it, with the lens centred on (x, y).
    void update(int x, int y) {
        const int sw = w / 2, sh = h / 2;
        mag->setLensTransform(lens, 2.0f, 2.0f);
        mag->setLensSource(lens, {x - sw / 2, y - sh / 2, x - sw / 2 + sw, y - sh / 2 + sh});
        mag->placeLens(lens, 3, 3, w, h);
        mag->placeFrame(frame, x - w / 2 - 3, y - h / 2 - 3, w + 6, h + 6);
        mag->setWindowRegion(lens, platform::RegionShape::RoundedRectangle, w - 1, h - 1, 30, 30);
        mag->setWindowRegion(frame, platform::RegionShape::RoundedRectangle, w + 5, h + 5, 30, 30);
        mag->updateFrame(frame);
    }
};

void BM_LensUpdate(benchmark::State& state) {
    Lens lens(int(state.range(0)), int(state.range(1)), state.range(2) != 0);
    const int W = gScreen->width(), H = gScreen->height();
    int i = 0;
    for (auto _ : state) {
        lens.update(W / 4 + (i * 7) % (W / 2), H / 4 + (i * 5) % (H / 2));
        ++i;
    }
}
BENCHMARK(BM_LensUpdate)
    ->ArgNames({"w", "h", "bilinear"})
    ->Args({400, 225, 0})->Args({400, 225, 1})->Args({1600, 900, 0})->Args({1600, 900, 1})
    ->Unit(benchmark::kMillisecond);

void BM_FullscreenUpdate(benchmark::State& state) {
    auto mag = platform::magnification();
    mag->setFullscreenSmoothing(state.range(0) != 0);
    const int W = gScreen->width(), H = gScreen->height();
    int i = 0;
    for (auto _ : state) {
        mag->setFullscreenTransform(2.0f, (i * 7) % (W / 2), (i * 5) % (H / 2));
        ++i;
    }
    mag->setFullscreenTransform(1.0f, 0, 0);
}
BENCHMARK(BM_FullscreenUpdate)->ArgNames({"bilinear"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- CPU share at the 16 ms tick ----------------------------------------------------------------

// Runs the magnifier for 4 s, the pointer still or moving in a circle (every view then changes at
// each tick), and prints the CPU time used per second.
void measureTick(OndixMagnifier& magnifier, int type, bool moving, const char* what, long server) {
    const int cx = gScreen->width() / 2, cy = gScreen->height() / 2;
    gScreen->movePointer(cx, cy);
    magnifier.Start(type);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // settle
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = testsupport::ProcessCpuSeconds(), s0 = server ? testsupport::ProcessCpuSeconds(server) : 0;
    if (moving) {
        for (int i = 0; std::chrono::steady_clock::now() - t0 < std::chrono::seconds(4); ++i) {
            const double a = i * 0.05;
            gScreen->movePointer(cx + int(200 * std::cos(a)), cy + int(150 * std::sin(a)));
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    } else {
        std::this_thread::sleep_for(std::chrono::seconds(4));
    }
    const double c1 = testsupport::ProcessCpuSeconds(), s1 = server ? testsupport::ProcessCpuSeconds(server) : 0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    magnifier.StopHost();
    std::printf("%-36s magnifier process %5.1f %%", what, 100.0 * (c1 - c0) / wall);
    if (server) std::printf(", X server %5.1f %%", 100.0 * (s1 - s0) / wall);
    std::printf(" of one core\n");
}

}  // namespace

int main(int argc, char** argv) {
    platform::setScreen(platform::makeX11Screen());
    platform::setDesktop(platform::makeSystemDesktop());
    platform::setTimerQueues(platform::makeThreadTimerQueues());
    platform::setMagnification(platform::makeX11Magnification());

    auto mag = platform::magnification();
    if (!mag->initialize()) {
        std::printf("no X display with Composite, Render, XFixes and Shape: nothing measured\n");
        return 0;
    }
    magnifiertest::TestScreen screen;
    gScreen = &screen;
    drawScene(screen);
    screen.movePointer(screen.width() / 2, screen.height() / 2);
    std::printf("screen %d x %d, 12 windows\n", screen.width(), screen.height());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    mag->uninitialize();

    // The magnifier as it runs, with its defaults (factor 2, lens 400 x 225, bilinear): a still
    // view is not redrawn; a moving pointer changes the view at every tick.
    std::printf("\nCPU share at the 16 ms tick (4 s each):\n");
    const long server = testsupport::XServerPid();
    {
        OndixMagnifier magnifier;
        measureTick(magnifier, 0, false, "lens 400 x 225, pointer still:", server);
        measureTick(magnifier, 0, true, "lens 400 x 225, pointer moving:", server);
        measureTick(magnifier, 1, false, "full screen, pointer still:", server);
        measureTick(magnifier, 1, true, "full screen, pointer moving:", server);
    }
    platform::setMagnification(nullptr);
    return 0;
}

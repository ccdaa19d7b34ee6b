// The camera capture's stream-thread work per 1920x1080 frame of an MJPEG clip (decode, conversion
// to blue-green-red, the hand-off to the renderer and to the gesture bridge) against the 33.3 ms a
// 30 fps camera allows; and one gesture tick with the stand-in gesture library.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "camera/capture/CFakeCallback.h"
#include "camera/capture/CameraCapture.h"
#include "camera/gestures/GestureBridge.h"
#include "camera_test_support.h"
#include "gesture_standin_control.h"
#include "shell/config/ConfigStore.h"

namespace {

constexpr double kFrameIntervalMs = 1000.0 / 30.0;

// A capture with a renderer and the gesture bridge, over a fake camera whose stream stays idle:
// the benchmark calls the frame callback itself, as the stream thread would.
struct Rig {
    explicit Rig(int width, int height) : env(cameratest::GestureProgramFolder("full")) {
        WriteConfigLong("/Camera/AI", 1);
        env.camera->addDevice(cameratest::MakeDevice("Cam", "/dev/a", {{"MJPG", 24, width, height}}));
        capture.SetRenderer(&renderer);
        capture.Start(1);
        testsupport::waitFor([] { return ExistingGestureBridge() && ExistingGestureBridge()->HasHandle(); });
    }
    ~Rig() {
        capture.Stop();
        ReleaseGestureBridge();
    }
    cameratest::CameraTestEnv env;
    cameratest::TestRenderer renderer;
    CameraCapture capture;
};

void BM_StreamThreadPerFrame(benchmark::State& state) {
    testsupport::TempDir dir("ondix-capture-bench");
    const std::string clip = dir / "clip.avi";
    cameratest::MakeClip(clip, 1920, 1080, 30, 30);
    Rig rig(1920, 1080);
    if (!ExistingGestureBridge()) {
        state.SkipWithError("no gesture bridge: the stand-in or the image module is missing");
        return;
    }
    cv::VideoCapture source(clip);
    cv::Mat raw, bgr;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!source.read(raw)) {
            source.set(cv::CAP_PROP_POS_FRAMES, 0);
            source.read(raw);
        }
        if (raw.type() == CV_8UC3) bgr = raw;
        else cv::cvtColor(raw, bgr, cv::COLOR_GRAY2BGR);
        platform::CameraFrame frame;
        frame.pixels = bgr.data;
        frame.width = bgr.cols;
        frame.height = bgr.rows;
        frame.stride = static_cast<int>(bgr.step[0]);
        CFakeCallback::Instance().SampleCB(0.0, frame);
        // The gesture timer consumes the frame between two camera frames.
        ExistingGestureBridge()->DropFrame();
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                      static_cast<double>(state.iterations());
    state.counters["ms_per_frame"] = ms;
    state.counters["ratio_to_30fps"] = ms / kFrameIntervalMs;
}
BENCHMARK(BM_StreamThreadPerFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_GestureTick(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    Rig rig(width, height);
    if (!ExistingGestureBridge()) {
        state.SkipWithError("no gesture bridge: the stand-in or the image module is missing");
        return;
    }
    const auto pixels = cameratest::Pattern(width, height);
    platform::CameraFrame frame;
    frame.pixels = pixels.data();
    frame.width = width;
    frame.height = height;
    frame.stride = width * 3;
    for (auto _ : state) {
        state.PauseTiming();
        ExistingGestureBridge()->TryPutFrame(frame);
        state.ResumeTiming();
        OnGestureTimer();
    }
}
BENCHMARK(BM_GestureTick)->Args({1920, 1080})->Args({640, 480})->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    // The stand-in gesture library and the program folder of the build tree, unless the caller
    // names others.
    setenv("ONDIX_GESTURE_STANDIN", ONDIX_GESTURE_STANDIN_DEFAULT, 0);
    setenv("ONDIX_BIN_DIR", ONDIX_BIN_DIR_DEFAULT, 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

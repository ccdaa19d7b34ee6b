// The camera's reading latency: from the O key's request to the first audio frame of the first
// line handed to the audio output, on a 1280 x 720 printed page with the reading starting by itself
// (render pass, PNG encoding, tesseract through the controller, then the speech engine, OndixHelper
// and PortAudio on an ALSA file device, watched with inotify). The reference is the controller's
// recognition of the same PNG alone; the figures printed are the medians of both, their ratio and
// their difference. The stand-in window starts the reading on the render thread itself (the real
// window hands that to the GUI thread first, one event-loop turn more).
//
// Also the camera window's GUI-thread time for one move event (the geometry's five settings
// writes), against a display frame of 16.7 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

#include <opencv2/imgcodecs.hpp>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "alsa_file_device.h"
#include "bench/support/file_watch.h"
#include "camera/OndixViewer.h"
#include "camera/reading/ReadingServices.h"
#include "camera/renderer/GraphicsClass.h"
#include "features/controller/ScreenFeatureController.h"
#include "features_test_env.h"
#include "platform/camera/camera.h"
#include "reader/speech/OndixSpeech.h"
#include "shell/app/ThreadEvents.h"
#include "test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 11;
// Each run's time in ms, for the medians printed at the end.
std::vector<double> recognitionTimes;
std::vector<double> firstAudioTimes;
std::vector<double> pairedDifferences;  // each run of the reading less the recognition just before it

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Setup {
    testsupport::AlsaFileDevice device;  // before the engine opens its output
    featurestest::FeaturesTestEnv env{true};
    ScreenFeatureController* controller = nullptr;
    std::string error;
    cv::Mat page;                       // BGR, 1280 x 720
    std::vector<std::uint8_t> png;      // the page as the render pass encodes it

    Setup() {
        env.Store("/OCR/engine", 1);
        // Tesseract is loaded from the program folder, as the program does.
        ::symlink((testsupport::binDir() + "/libOndixTesseract.so").c_str(),
                  (env.programFolder() + "/libOndixTesseract.so").c_str());
        controller = ScreenFeatureController::GetInstance();
        featurestest::PumpUntil([&] { return env.events.Has(CONDUCTOR_EVT_REFRESH_SCREEN_PANEL); });
        if (!controller->speech.load()) error = "no speech engine (libOndixHelper.so or audio output missing)";
        const std::string file = env.dir_ / "page.png";
        const std::string command =
            "convert -size 1280x720 xc:white -font DejaVu-Sans -pointsize 48 -fill black"
            " -annotate +100+150 'Reading a printed page aloud' -annotate +100+250 'with the view following each word'"
            " -annotate +100+350 'as the words are spoken' " + file;
        if (std::system(command.c_str()) != 0) error = "ImageMagick's convert could not draw the page";
        page = cv::imread(file);
        if (page.empty()) error = "no page";
        else cv::imencode(".png", page, png);
    }
    ~Setup() { controller->Close(); }
};

Setup& TheSetup() {
    static Setup* setup = new Setup;
    return *setup;
}

// The window's part of a finished recognition with /Camera/autoPlay on, and nothing spoken for
// statuses (the window is muted), so that the first audio is the first line's.
class AutoPlayViewer : public RendererViewer {
public:
    void ShowStatus(const std::wstring&, bool) override {}
    void HideStatus() override {}
    void OnReadingStateChanged() override {
        if (renderer && renderer->readingState == READING_READY) renderer->Play();
    }
    bool IsClosing() const override { return false; }
    bool IsFrozen() const override { return false; }
    void PresentImage(std::shared_ptr<const platform::BgraImage>) override {}
    GraphicsClass* renderer = nullptr;
};

std::shared_ptr<const CameraFrame> FrameOfPage(const cv::Mat& bgr) {
    auto frame = std::make_shared<CameraFrame>();
    frame->width = bgr.cols;
    frame->height = bgr.rows;
    frame->stride = bgr.cols * 3;
    frame->pixels.assign(bgr.data, bgr.data + bgr.total() * 3);
    return frame;
}

void RecognizeTextJsonAlone(benchmark::State& state) {
    Setup& setup = TheSetup();
    if (!setup.error.empty()) {
        state.SkipWithError(setup.error.c_str());
        return;
    }
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        web::json::value result = setup.controller->RecognizeTextJson(setup.png.data(), setup.png.size());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!result.has_string_field("text") || result.at("text").as_string().empty()) {
            state.SkipWithError("nothing recognised on the page");
            break;
        }
        state.SetIterationTime(seconds);
        recognitionTimes.push_back(seconds * 1000);
    }
}

void OKeyToFirstAudio(benchmark::State& state) {
    Setup& setup = TheSetup();
    if (!setup.error.empty()) {
        state.SkipWithError(setup.error.c_str());
        return;
    }
    FileWatch watch(setup.device.file());
    if (!watch.ok()) {
        state.SkipWithError("the audio file cannot be watched");
        return;
    }
    AutoPlayViewer viewer;
    GraphicsClass renderer;
    viewer.renderer = &renderer;
    renderer.viewer = &viewer;
    if (renderer.Initialize(1280, 720) != 0) {
        state.SkipWithError("the renderer could not start");
        return;
    }
    renderer.SetTextureSize(1280, 720);
    renderer.SetFrameSize(1280, 720);
    // The render thread may hold the frame for its pass at this moment (an offer then is refused,
    // as a camera's next frame would be): offer until the page is taken.
    const std::shared_ptr<const CameraFrame> frame = FrameOfPage(setup.page);
    const Clock::time_point offerDeadline = Clock::now() + std::chrono::seconds(5);
    while (!renderer.OfferFrame(frame)) {
        if (Clock::now() > offerDeadline) {
            state.SkipWithError("the renderer never took the page");
            renderer.viewer = nullptr;
            renderer.Shutdown();
            return;
        }
        std::this_thread::yield();
    }
    OndixSpeech* engine = setup.controller->speech;
    double pairedRecognition = 0;
    for (auto _ : state) {
        state.PauseTiming();
        renderer.StopReading();
        engine->Stop(true);
        // The recognition alone right before each run: machine load drifts between the two
        // series, so the difference is also taken pair by pair.
        const Clock::time_point alone = Clock::now();
        setup.controller->RecognizeTextJson(setup.png.data(), setup.png.size());
        pairedRecognition = std::chrono::duration<double, std::milli>(Clock::now() - alone).count();
        // What the aborted stream still wrote is passed over: the file is quiet for 100 ms.
        for (int i = 0; i < 50 && watch.WaitForWrite(std::chrono::milliseconds(100)); ++i) watch.Drain();
        watch.Drain();
        state.ResumeTiming();

        const Clock::time_point start = Clock::now();
        renderer.RequestRecognition();
        if (!watch.WaitForWrite(std::chrono::seconds(20))) {
            state.SkipWithError("no audio within 20 s");
            break;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        firstAudioTimes.push_back(seconds * 1000);
        pairedDifferences.push_back(seconds * 1000 - pairedRecognition);
    }
    renderer.viewer = nullptr;
    renderer.Shutdown();
    engine->Stop(true);
}

// One move event of the camera window on the GUI thread (no camera: the window alone).
void WindowMoveEvent(benchmark::State& state) {
    Setup& setup = TheSetup();
    (void)setup;
    platform::setCamera(platform::makeSystemCamera());
    OndixViewer* window = OndixViewer::GetInstance();
    int x = 0;
    for (auto _ : state) {
        wxMoveEvent move(wxPoint(++x % 50, 10), window->GetId());
        move.SetEventObject(window);
        window->ProcessWindowEvent(move);
    }
    window->Close(true);
}

BENCHMARK(RecognizeTextJsonAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRuns);
BENCHMARK(OKeyToFirstAudio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRuns);
BENCHMARK(WindowMoveEvent)->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.benchmark_name();
            if (name.rfind("OKeyToFirstAudio", 0) == 0 && !recognitionTimes.empty()) {
                const double alone = Median(recognitionTimes), reading = Median(firstAudioTimes);
                GetOutputStream() << "O to first audio: median " << reading << " ms of " << firstAudioTimes.size()
                                  << " runs = " << reading / alone << " x recognition alone (median " << alone
                                  << " ms of " << recognitionTimes.size() << " runs), " << reading - alone
                                  << " ms more (goal: at most 100 ms more); paired runs: median "
                                  << Median(pairedDifferences) << " ms more\n";
            }
            if (name.rfind("WindowMoveEvent", 0) == 0)
                GetOutputStream() << "Window move event: " << run.GetAdjustedRealTime() << " us wall, "
                                  << run.GetAdjustedCPUTime() << " us of GUI-thread CPU; "
                                  << run.GetAdjustedRealTime() / 16700.0 * 100 << " % of a 16.7 ms frame\n";
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    // The program runs tesseract with one OpenMP thread (its threads slow it down, many times over on
    // a busy machine); the limit is read when the process starts, so start again with it.
    if (!std::getenv("OMP_THREAD_LIMIT")) {
        setenv("OMP_THREAD_LIMIT", "1", 1);
        execv("/proc/self/exe", argv);
    }
    benchmark::Initialize(&argc, argv);  // takes its own options out before wx reads the rest
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
    wxInitAllImageHandlers();
    delete wxLog::SetActiveTarget(new wxLogStderr);  // no message box at the end
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    delete &TheSetup();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}

// How long a reading request waits for its sound: from ScreenFeatureController::Speak with a short
// text to the first audio frame handed to the audio output, through the whole controller (the real
// OndixHelper, the speech engine's send pump and PortAudio). The output is an ALSA file device;
// a frame is handed over when it lands in the device's file, which the benchmark watches with
// inotify. Requests are spread over the send pump's 16 ms period, as a user's requests are.
//
// The reference, in the same process, is the library synthesising the same text directly: the
// difference is the controller's and the engine's own share (send pump tick, queueing, stream
// start, the first buffer).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

#include <unistd.h>

#include <wx/app.h>
#include <wx/init.h>

#include "alsa_file_device.h"
#include "bench/support/file_watch.h"
#include "features/controller/ScreenFeatureController.h"
#include "features_test_env.h"
#include "reader/speech/OndixHelperLibrary.h"
#include "reader/speech/OndixSpeech.h"
#include "reader/speech/SpeechMarkup.h"
#include "shell/app/ThreadEvents.h"
#include "test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::wstring kShortText = L"Saved";

// Everything the controller needs, made once for the process (the controller is one per process).
struct Setup {
    testsupport::AlsaFileDevice device;  // before the engine opens its output
    featurestest::FeaturesTestEnv env{true};
    ScreenFeatureController* controller = nullptr;
    std::string error;

    Setup() {
        controller = ScreenFeatureController::GetInstance();
        featurestest::PumpUntil([&] { return env.events.Has(CONDUCTOR_EVT_REFRESH_SCREEN_PANEL); });
        if (!controller->speech.load()) error = "no speech engine (libOndixHelper.so or audio output missing)";
    }
    ~Setup() { controller->Close(); }
};

Setup& TheSetup() {
    static Setup* setup = new Setup;  // closed by the benchmark main at the end
    return *setup;
}

void ControllerSpeakToFirstAudio(benchmark::State& state) {
    Setup& setup = TheSetup();
    if (!setup.error.empty()) {
        state.SkipWithError(setup.error.c_str());
        return;
    }
    ScreenFeatureController& controller = *setup.controller;
    OndixSpeech* engine = controller.speech;
    FileWatch watch(setup.device.file());
    if (!watch.ok()) {
        state.SkipWithError("the audio file cannot be watched");
        return;
    }
    unsigned iteration = 0;
    for (auto _ : state) {
        state.PauseTiming();
        engine->Stop(true);  // nothing playing, the stream stopped: the next write is the request's
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        watch.Drain();
        std::this_thread::sleep_for(std::chrono::microseconds((iteration++ * 7001) % 16000));
        state.ResumeTiming();

        const Clock::time_point start = Clock::now();
        controller.Speak(kShortText);
        if (!watch.WaitForWrite(std::chrono::seconds(10))) {
            state.SkipWithError("no audio within 10 s");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    engine->Stop(true);
}

// The reference: OndixHelper synthesising the text, nothing else.
void LibrarySynthesis(benchmark::State& state) {
    std::unique_ptr<OndixHelperLibrary> library =
        OndixHelperLibrary::Load(testsupport::binDir() + "/" + kOndixHelperLibraryName);
    if (!library || !library->HasSpeech()) {
        state.SkipWithError("libOndixHelper.so not found (set ONDIX_BIN_DIR)");
        return;
    }
    SpeechContext* handle = library->initTTS();
    std::uint64_t bytes = 0;
    library->setCallback(handle, [&](std::uint64_t count, const void*, std::int64_t, web::json::value) { bytes = count; });
    const std::wstring chunk = BuildSpeechMarkup(kShortText, L" ").front();
    for (auto _ : state) {
        library->speak(handle, chunk, 0);
        benchmark::DoNotOptimize(bytes);
    }
    library->cleanUp(handle);
    if (bytes == 0) state.SkipWithError("the library synthesised nothing");
    state.counters["audio_ms"] = static_cast<double>(bytes) / 32.0;  // 16 kHz, 16-bit mono
}

BENCHMARK(LibrarySynthesis)->Unit(benchmark::kMillisecond);
BENCHMARK(ControllerSpeakToFirstAudio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// Prints the controller's figure as a ratio of the reference's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const double ms = run.GetAdjustedRealTime();
            if (run.benchmark_name().rfind("LibrarySynthesis", 0) == 0) reference_ = ms;
            if (run.benchmark_name().rfind("ControllerSpeakToFirstAudio", 0) == 0 && reference_ > 0)
                GetOutputStream() << "Speak to first audio frame: " << ms << " ms, " << ms / reference_
                                  << " x the library's synthesis of the same text (" << reference_ << " ms)\n";
        }
    }

private:
    double reference_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    delete &TheSetup();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}

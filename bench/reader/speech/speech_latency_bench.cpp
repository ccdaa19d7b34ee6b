// How long a user waits for speech: from OndixSpeech::Speak to the first buffer of its audio handed to
// PortAudio (the buffer that reaches the first word's mark, reported through the range callback), for
// a short and a long text, with requests spread evenly over the send pump's 16 ms period. The reference is the synthesis of the same first chunk called directly on
// the library: the difference is the engine's own share (send pump tick, queueing, stream start).
// Audio goes to an ALSA file device, so the figures leave out a sound card's own latency.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "alsa_file_device.h"
#include "platform/core/timer_queue.h"
#include "reader/speech/AudioOutputGate.h"
#include "reader/speech/OndixHelperLibrary.h"
#include "reader/speech/OndixSpeech.h"
#include "reader/speech/SpeechMarkup.h"
#include "test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::wstring kShortText = L"Saved";
const std::wstring kLongText =
    L"The settings window has nine pages. Each page reads its values from the configuration file "
    L"when it is shown and writes them back as soon as a control changes, so that the screen features "
    L"follow every change at once. The voice page chooses the output device, the voice, the rate, the "
    L"pitch and the volume, and it reads a short sample aloud whenever one of them changes.";

// What every run needs: a file device, real timer queues and the library.
struct Environment {
    testsupport::AlsaFileDevice device;
    std::unique_ptr<OndixHelperLibrary> library;

    Environment() {
        platform::setTimerQueues(platform::makeThreadTimerQueues());
        library = OndixHelperLibrary::Load(testsupport::binDir() + "/" + kOndixHelperLibraryName);
    }
    ~Environment() {
        library.reset();
        platform::setTimerQueues(nullptr);
    }
};

void SpeakToFirstAudio(benchmark::State& state, const std::wstring& text) {
    Environment env;
    if (!env.library) {
        state.SkipWithError("libOndixHelper.so not found (set ONDIX_BIN_DIR)");
        return;
    }
    std::unique_ptr<OndixSpeech> speech;
    try {
        speech = std::make_unique<OndixSpeech>(env.library.get());
    } catch (int) {
        state.SkipWithError("no speech engine");
        return;
    }
    speech->StartSendTimer();

    std::mutex mutex;
    std::condition_variable heard;
    bool first = false;
    Clock::time_point firstAt;
    auto onRange = [&](paRange) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!first) {
            first = true;
            firstAt = Clock::now();
            heard.notify_all();
        }
    };
    unsigned iteration = 0;
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            first = false;
        }
        // The send pump ticks every 16 ms; a user's request falls anywhere in that period. Without
        // this spread every request would come at the same point of the period as the one before.
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::microseconds((iteration++ * 7001) % 16000));
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        speech->Speak(text, nullptr, onRange, nullptr);
        std::unique_lock<std::mutex> lock(mutex);
        if (!heard.wait_for(lock, std::chrono::seconds(10), [&] { return first; })) {
            state.SkipWithError("no audio within 10 s");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(firstAt - start).count());
        lock.unlock();
        speech->Stop(true);
    }
    state.counters["chars"] = static_cast<double>(text.size());
    speech->Close();
}

// The reference: the library synthesising the text's first chunk, nothing else.
void SynthesiseFirstChunk(benchmark::State& state, const std::wstring& text) {
    Environment env;
    if (!env.library || !env.library->HasSpeech()) {
        state.SkipWithError("libOndixHelper.so not found (set ONDIX_BIN_DIR)");
        return;
    }
    OndixHelperLibrary& lib = *env.library;
    SpeechContext* handle = lib.initTTS();
    uint64_t bytes = 0;
    lib.setCallback(handle, [&](uint64_t count, const void*, int64_t, web::json::value) { bytes = count; });
    const std::wstring chunk = BuildSpeechMarkup(text, L" ").front();
    for (auto _ : state) {
        lib.speak(handle, chunk, 0);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["audio_s"] = static_cast<double>(bytes) / kSpeechBytesPerSecond;
    lib.cleanUp(handle);
}

// What the first speech of a run waits for besides: PortAudio started and its output opened in
// OndixCheck, a process of its own, before the engine starts it (once per sound configuration).
void AudioOutputCheck(benchmark::State& state) {
    testsupport::AlsaFileDevice device;
    for (auto _ : state) {
        AudioOutputGate gate(testsupport::binDir());  // a new gate remembers nothing: the check runs
        if (gate.Check() != AudioOutputGate::Outcome::Sound) {
            state.SkipWithError("OndixCheck found no sound (set ONDIX_BIN_DIR)");
            break;
        }
    }
}

BENCHMARK(AudioOutputCheck)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SynthesiseFirstChunk, short_reference, kShortText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SpeakToFirstAudio, short_text, kShortText)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SynthesiseFirstChunk, long_reference, kLongText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SpeakToFirstAudio, long_text, kLongText)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

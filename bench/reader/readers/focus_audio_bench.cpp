// How long a user waits to hear a focus change: from the focus event raised on the fake desktop
// (a dialog button, the editor, a list item, in turn) to the first audio byte of its reading at the
// audio device, through the real controller and readers, the real OndixHelper and PortAudio on an
// ALSA file device (watched with inotify). The changes are spread over the readers' 16 ms period.
//
// Each change is cut into four shares, from the fake's call log (time and thread of every call)
// and the texts handed to the speech engine:
//   handler      event raised -> the focus handler's last call (delivery and queueing);
//   reader tick  -> the focus reader's first call on the element (the wait for its 16 ms tick);
//   composition  -> the reading handed to the speech engine;
//   speech       -> the first audio byte at the device (send pump, synthesis, stream start).
// Goal: the median and the 95th percentile of the whole at most 40 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/init.h>

#include "alsa_file_device.h"
#include "features/controller/ScreenFeatureController.h"
#include "features_test_env.h"
#include "platform/fake/fixtures_automation.h"
#include "reader/readers/ReaderState.h"
#include "reader/speech/OndixSpeech.h"
#include "shell/app/ThreadEvents.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The controller with voice and larger text on, every reading mode, the fake applications.
struct Setup {
    testsupport::AlsaFileDevice device;  // before the engine opens its output
    featurestest::FeaturesTestEnv env{true};
    ScreenFeatureController* controller = nullptr;
    std::string error;

    std::mutex mutex;
    Clock::time_point spokenAt{};
    std::size_t spokenCount = 0;

    Setup() {
        platform::FakeAutomation& desktop = *env.automation;
        platform::fixtures::addEditor(desktop);
        platform::fixtures::addDialog(desktop);
        platform::fixtures::addList(desktop);
        desktop.setFocus(&desktop.node(L"editor.text"), false);
        env.Store("/Reader/readingMode", 7);
        env.Store("/Text/readingMode", 7);
        SetSpokenReadingObserver([this](const std::wstring&) {
            std::lock_guard<std::mutex> guard(mutex);
            if (spokenCount++ == 0) spokenAt = Clock::now();
        });
        controller = ScreenFeatureController::GetInstance();
        featurestest::PumpUntil([&] { return env.events.Has(CONDUCTOR_EVT_REFRESH_SCREEN_PANEL); });
        if (!controller->speech.load()) {
            error = "no speech engine (libOndixHelper.so or audio output missing)";
            return;
        }
        ScreenFeatureController& c = *controller;
        c.voiceOn = true;
        c.VoiceOn(false, false, false);
        c.largerTextOn = true;
        c.LargerTextOn(false, false);
        featurestest::PumpUntil([&] {
            if (c.readAgain || c.pointerMoved || !c.readUnderPointerGate.tryEnter()) return false;
            c.readUnderPointerGate.leave();
            return desktop.countCalls("addPropertyChangedEventHandler", L"editor.text") > 0;
        });
    }
    ~Setup() {
        SetSpokenReadingObserver(nullptr);
        controller->Close();
    }
    void ResetSpoken() {
        std::lock_guard<std::mutex> guard(mutex);
        spokenCount = 0;
    }
    bool Spoken(Clock::time_point& at) {
        std::lock_guard<std::mutex> guard(mutex);
        at = spokenAt;
        return spokenCount > 0;
    }
};

// Waits on its own thread for the next write to a file and notes when it came.
class FirstWrite {
public:
    explicit FirstWrite(const std::string& path)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), watch_(inotify_add_watch(fd_, path.c_str(), IN_MODIFY)) {
        thread_ = std::thread([this] {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 10000) == 1) at_ = Clock::now();
            done_ = true;
        });
    }
    ~FirstWrite() {
        thread_.join();
        close(fd_);
    }
    bool ok() const { return fd_ >= 0 && watch_ >= 0; }
    bool done() const { return done_; }
    bool written(Clock::time_point& at) const {
        at = at_;
        return at_ != Clock::time_point{};
    }

private:
    int fd_;
    int watch_;
    std::atomic<bool> done_{false};
    Clock::time_point at_{};
    std::thread thread_;
};

struct Sample {
    double total, handler, tick, composition, speech;
};

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t index = std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5));
    return values[index];
}

// Splits one change by the call log: the handler's calls come first (on the delivery thread),
// the focus reader's first call on the element comes from another thread.
bool Split(const std::vector<platform::FakeCall>& calls, const std::wstring& key, Clock::time_point raised,
           Clock::time_point& handlerEnd, Clock::time_point& readerStart) {
    std::thread::id delivery;
    handlerEnd = readerStart = Clock::time_point{};
    for (const platform::FakeCall& call : calls) {
        if (call.at < raised) continue;
        if (delivery == std::thread::id{}) delivery = call.thread;
        if (call.thread == delivery) {
            if (readerStart == Clock::time_point{}) handlerEnd = call.at;
        } else if (call.element == key && readerStart == Clock::time_point{}) {
            readerStart = call.at;
        }
    }
    return handlerEnd != Clock::time_point{} && readerStart != Clock::time_point{};
}

std::vector<Sample> samples;
Setup* theSetup = nullptr;  // one controller per process; closed by main

void FocusChangeToFirstAudio(benchmark::State& state) {
    if (!theSetup) theSetup = new Setup;
    Setup* setup = theSetup;
    if (!setup->error.empty()) {
        state.SkipWithError(setup->error.c_str());
        return;
    }
    ScreenFeatureController& c = *setup->controller;
    platform::FakeAutomation& desktop = *setup->env.automation;
    const wchar_t* keys[] = {L"dialog.save", L"editor.text", L"list.notes"};
    unsigned iteration = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::wstring key = keys[iteration % 3];
        if (OndixSpeech* engine = c.speech) engine->Stop(true);
        featurestest::PumpUntil([] { return false; }, std::chrono::milliseconds(60));  // the stream falls quiet
        desktop.clearCalls();
        setup->ResetSpoken();
        FirstWrite audio(setup->device.file());
        if (!audio.ok()) {
            state.SkipWithError("the audio file cannot be watched");
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds((iteration++ * 7001) % 16000));
        state.ResumeTiming();

        const Clock::time_point raised = Clock::now();
        desktop.setFocus(&desktop.node(key));
        featurestest::PumpUntil([&] { return audio.done(); }, std::chrono::seconds(11));
        Clock::time_point heard, spoken, handlerEnd, readerStart;
        if (!audio.written(heard) || !setup->Spoken(spoken) ||
            !Split(desktop.calls(), key, raised, handlerEnd, readerStart)) {
            state.SkipWithError("a focus change was not heard within 10 s");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(heard - raised).count());
        samples.push_back({Ms(heard - raised), Ms(handlerEnd - raised), Ms(readerStart - handlerEnd),
                           Ms(spoken - readerStart), Ms(heard - spoken)});
    }
    if (OndixSpeech* engine = c.speech) engine->Stop(true);

    std::vector<double> total, handler, tick, composition, speech;
    for (const Sample& s : samples) {
        total.push_back(s.total);
        handler.push_back(s.handler);
        tick.push_back(s.tick);
        composition.push_back(s.composition);
        speech.push_back(s.speech);
    }
    state.counters["median_ms"] = Percentile(total, 0.5);
    state.counters["p95_ms"] = Percentile(total, 0.95);
    state.counters["tick_ms"] = Percentile(tick, 0.5);
    state.counters["compose_ms"] = Percentile(composition, 0.5);
    state.counters["speech_ms"] = Percentile(speech, 0.5);
}

BENCHMARK(FocusChangeToFirstAudio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void PrintShares() {
    if (samples.empty()) return;
    std::vector<double> part[5];
    for (const Sample& s : samples) {
        part[0].push_back(s.total);
        part[1].push_back(s.handler);
        part[2].push_back(s.tick);
        part[3].push_back(s.composition);
        part[4].push_back(s.speech);
    }
    const char* names[] = {"focus change -> first audio byte", "  handler (delivery, queueing)",
                           "  reader tick (wait for the 16 ms tick)", "  composition", "  speech pump to the device"};
    const double whole = Percentile(part[0], 0.5);
    std::printf("\n%zu focus changes (dialog button, editor, list item), goal <= 40 ms\n", samples.size());
    std::printf("%-42s %9s %9s %9s %7s\n", "", "median", "p95", "max", "share");
    for (int i = 0; i < 5; ++i) {
        const double median = Percentile(part[i], 0.5);
        std::printf("%-42s %7.2f ms %7.2f ms %7.2f ms %6.1f%%\n", names[i], median, Percentile(part[i], 0.95),
                    Percentile(part[i], 1.0), whole > 0 ? 100.0 * median / whole : 0.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintShares();
    delete theSetup;
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}

// The speech engine's text side: construction, queueing, the send pump, the request generations and
// the callbacks, over a scripted synthesiser (so that every answer is under the test's control) and
// the fake timer queues (so that the send pump ticks when the test says). The output stream is real,
// on an ALSA file device.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "alsa_file_device.h"
#include "platform/fake/fake_timer_queue.h"
#include "reader/speech/OndixHelperLibrary.h"
#include "reader/speech/OndixSpeech.h"
#include "reader/speech/SpeechEndNotifier.h"
#include "reader/speech/SpeechMarkup.h"
#include "test_support.h"

namespace {

// A synthesiser that records what it is given and answers at once with audio of a chosen size.
struct ScriptedSynthesiser {
    int handleStorage = 0;
    bool initFails = false;
    int inits = 0;
    std::vector<SpeechContext*> cleanedUp;
    SpeechAudioCallback callback;
    std::vector<std::wstring> bodies;
    std::vector<int64_t> users;
    std::vector<std::wstring> languages;
    std::vector<std::wstring> voices;
    std::vector<std::pair<char, int>> settings;
    uint64_t audioBytes = 100;         // below the playable minimum: every chunk ends at once
    std::function<void()> whileSynthesising;

    SpeechContext* Handle() { return reinterpret_cast<SpeechContext*>(&handleStorage); }
};

ScriptedSynthesiser* synth = nullptr;

SpeechContext* FakeInitTTS() {
    ++synth->inits;
    return synth->initFails ? nullptr : synth->Handle();
}
void FakeCleanUp(SpeechContext* handle) { synth->cleanedUp.push_back(handle); }
void FakeSpeak(SpeechContext* handle, const std::wstring& body, int64_t user) {
    if (handle == nullptr) return;
    synth->bodies.push_back(body);
    synth->users.push_back(user);
    if (synth->whileSynthesising) synth->whileSynthesising();
    std::vector<char> audio(synth->audioBytes, 7);
    synth->callback(audio.size(), audio.data(), user, web::json::value::null());
}
void FakeStop(SpeechContext*) {}
void FakeSetRate(SpeechContext* h, int32_t v) { if (h) synth->settings.push_back({'r', v}); }
void FakeSetPitch(SpeechContext* h, int32_t v) { if (h) synth->settings.push_back({'p', v}); }
void FakeSetVolume(SpeechContext* h, int32_t v) { if (h) synth->settings.push_back({'v', v}); }
void FakeSetCurrentLanguage(SpeechContext*, std::wstring tag) { synth->languages.push_back(tag); }
web::json::value FakeGetVoices(SpeechContext* h) {
    if (!h) return web::json::value::null();
    web::json::value voices = web::json::value::array();
    voices[0]["id"] = web::json::value::string("v1");
    return voices;
}
std::wstring FakeGetCurrentVoice(SpeechContext*) { return L""; }
void FakeSetCurrentVoice(SpeechContext* h, std::wstring id) { if (h) synth->voices.push_back(id); }
void FakeSetCallback(SpeechContext* h, SpeechAudioCallback cb) { if (h) synth->callback = std::move(cb); }

const std::map<std::string, void*>& Exports() {
    static const std::map<std::string, void*> exports = {
        {"InitTTS", reinterpret_cast<void*>(&FakeInitTTS)},
        {"CleanUp", reinterpret_cast<void*>(&FakeCleanUp)},
        {"Speak", reinterpret_cast<void*>(&FakeSpeak)},
        {"Stop", reinterpret_cast<void*>(&FakeStop)},
        {"SetRate", reinterpret_cast<void*>(&FakeSetRate)},
        {"SetPitch", reinterpret_cast<void*>(&FakeSetPitch)},
        {"SetVolume", reinterpret_cast<void*>(&FakeSetVolume)},
        {"SetCurrentLanguage", reinterpret_cast<void*>(&FakeSetCurrentLanguage)},
        {"GetVoices", reinterpret_cast<void*>(&FakeGetVoices)},
        {"GetCurrentVoice", reinterpret_cast<void*>(&FakeGetCurrentVoice)},
        {"SetCurrentVoice", reinterpret_cast<void*>(&FakeSetCurrentVoice)},
        {"SetCallback", reinterpret_cast<void*>(&FakeSetCallback)},
    };
    return exports;
}

std::unique_ptr<OndixHelperLibrary> ScriptedLibrary(const std::string& missing = "") {
    return std::make_unique<OndixHelperLibrary>([missing](const char* name) -> void* {
        auto it = Exports().find(name);
        return it == Exports().end() || missing == name ? nullptr : it->second;
    });
}

class SpeechEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        synth = &script;
        platform::setTimerQueues(timers);
    }
    void TearDown() override {
        engine.reset();
        platform::setTimerQueues(nullptr);
        synth = nullptr;
    }
    OndixSpeech& Start() {
        engine = std::make_unique<OndixSpeech>(library.get());
        engine->StartSendTimer();
        return *engine;
    }
    void Pump(int ticks = 1) {
        for (int i = 0; i < ticks; ++i) timers->tickAll();
    }

    testsupport::AlsaFileDevice device;
    std::shared_ptr<platform::FakeTimerQueues> timers = std::make_shared<platform::FakeTimerQueues>();
    ScriptedSynthesiser script;
    std::unique_ptr<OndixHelperLibrary> library = ScriptedLibrary();
    std::unique_ptr<OndixSpeech> engine;
};

TEST_F(SpeechEngineTest, ConstructionFailsWithOneWithoutTheLibraryOrAnySpeechFunction) {
    try {
        OndixSpeech speech(nullptr);
        FAIL() << "built without a library";
    } catch (int code) {
        EXPECT_EQ(code, 1);
    }
    for (const auto& [name, address] : Exports()) {
        auto incomplete = ScriptedLibrary(name);
        try {
            OndixSpeech speech(incomplete.get());
            ADD_FAILURE() << "built without " << name;
        } catch (int code) {
            EXPECT_EQ(code, 1) << name;
        }
    }
    // No synthesiser was made for an incomplete library, and no timer queue is left behind.
    EXPECT_EQ(script.inits, 0);
    for (const auto& queue : timers->queues()) EXPECT_TRUE(queue.deleted);
}

// The engine needs no audio device to be built: it opens the output with the first audio.
TEST_F(SpeechEngineTest, ConstructionWithoutAudioDeviceBuildsTheEngine) {
    testsupport::NoAudioDevice noDevice;
    OndixSpeech speech(library.get());
    EXPECT_EQ(script.inits, 1);
    EXPECT_TRUE(script.cleanedUp.empty());
}

TEST_F(SpeechEngineTest, ChunksAreSentOnePerTickInOrder) {
    OndixSpeech& speech = Start();
    std::wstring text;
    for (int i = 0; i < 30; ++i) text += L"word" + std::to_wstring(i) + L" ";
    text += L"a\tb";  // control characters are spoken as blanks
    speech.Speak(text, nullptr, nullptr, nullptr);

    const auto chunks = BuildSpeechMarkup(ReplaceControlCharacters(text), L" ");
    for (size_t i = 0; i < chunks.size(); ++i) {
        Pump();
        ASSERT_EQ(script.bodies.size(), i + 1);
        EXPECT_EQ(script.bodies[i], chunks[i]);
        EXPECT_EQ(script.users[i], 0);  // the generation before any Stop
    }
    Pump(3);
    EXPECT_EQ(script.bodies.size(), chunks.size());
}

// Queued text wakes the send pump (its next tick is due now) instead of waiting for the period;
// the chunks still go one per tick, in order. Nothing queued, nothing woken.
TEST_F(SpeechEngineTest, QueuedTextWakesTheSendPump) {
    OndixSpeech& speech = Start();
    const platform::TimerHandle pump = speech.sendTimer;
    timers->advance(0);  // the pump's first tick, with nothing to send
    speech.Speak(L"", nullptr, nullptr, nullptr);
    speech.Speak(L" ", nullptr, nullptr, nullptr);
    timers->advance(5);
    EXPECT_EQ(timers->timer(pump).changes, 0u);
    EXPECT_TRUE(script.bodies.empty());

    std::wstring text;
    for (int i = 0; i < 20; ++i) text += L"word" + std::to_wstring(i) + L" ";
    speech.Speak(text, nullptr, nullptr, nullptr);
    EXPECT_EQ(timers->timer(pump).changes, 1u);
    timers->advance(0);  // without the wake the next tick would be 11 ms away
    const auto chunks = BuildSpeechMarkup(text, L" ");
    ASSERT_GE(chunks.size(), 2u);
    ASSERT_EQ(script.bodies.size(), 1u);
    EXPECT_EQ(script.bodies[0], chunks[0]);
    timers->advance(15);
    EXPECT_EQ(script.bodies.size(), 1u);
    timers->advance(1);
    ASSERT_EQ(script.bodies.size(), 2u);
    EXPECT_EQ(script.bodies[1], chunks[1]);

    speech.Close();
    speech.Speak(L"after", nullptr, nullptr, nullptr);
    EXPECT_EQ(timers->timer(pump).changes, 1u);
}

TEST_F(SpeechEngineTest, EveryChunkWithoutSoundEndsWithTheCurrentEndCallback) {
    OndixSpeech& speech = Start();
    std::vector<std::string> ends;
    std::mutex mutex;
    speech.Speak(L"first", [&] { std::lock_guard<std::mutex> l(mutex); ends.push_back("first"); }, nullptr, nullptr);
    // An empty text queues nothing but its callbacks replace the current ones.
    speech.Speak(L"", [&] { std::lock_guard<std::mutex> l(mutex); ends.push_back("empty"); }, nullptr, nullptr);
    Pump(3);
    EXPECT_EQ(script.bodies.size(), 1u);
    EXPECT_TRUE(testsupport::waitFor([&] { std::lock_guard<std::mutex> l(mutex); return !ends.empty(); }));
    speech.Close();  // no end callback runs after this
    EXPECT_EQ(ends, std::vector<std::string>{"empty"});
}

TEST_F(SpeechEngineTest, BlankTextsDoNotHoldUpLaterSpeech) {
    OndixSpeech& speech = Start();
    std::atomic<int> ends{0};
    speech.Speak(L" ", nullptr, nullptr, nullptr);
    speech.Speak(L"\n", nullptr, nullptr, nullptr);
    speech.Speak(std::wstring(50, L'x') + L"  ", nullptr, nullptr, nullptr);  // a full chunk, then nothing
    speech.Speak(L"later", [&] { ++ends; }, nullptr, nullptr);
    Pump(5);
    ASSERT_EQ(script.bodies.size(), 2u);
    EXPECT_NE(script.bodies[1].find(L"later"), std::wstring::npos);
    // Both chunks ended (without sound), the last Speak's callback both times.
    EXPECT_TRUE(testsupport::waitFor([&] { return ends == 2; }));
}

TEST_F(SpeechEngineTest, StopDropsQueuedTextAndAudioOfEarlierRequests) {
    OndixSpeech& speech = Start();
    std::atomic<int> ends{0};
    int stops = 0;
    speech.Speak(L"one two three " + std::wstring(60, L'y'), [&] { ++ends; }, nullptr, [&] { ++stops; });
    // Stop arrives while the first chunk is being synthesised: its audio comes back stale.
    script.whileSynthesising = [&] {
        script.whileSynthesising = nullptr;
        speech.Stop(false);
    };
    Pump(4);
    EXPECT_EQ(script.bodies.size(), 1u);
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(stops, 1);

    // The next request is of the new generation and is spoken.
    speech.Speak(L"again", [&] { ++ends; }, nullptr, nullptr);
    Pump();
    ASSERT_EQ(script.users.size(), 2u);
    EXPECT_EQ(script.users[1], 1);
    EXPECT_TRUE(testsupport::waitFor([&] { return ends == 1; }));
}

TEST_F(SpeechEngineTest, StopCallbackRunsOnceAndSurvivesSilentStops) {
    OndixSpeech& speech = Start();
    int stops = 0;
    int nestedStops = 0;
    speech.Speak(L"", nullptr, nullptr, [&] {
        ++stops;
        speech.Stop(false);  // finds no stop callback any more
        ++nestedStops;
    });
    speech.Stop(true);
    EXPECT_EQ(stops, 0);
    speech.Stop(false);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(nestedStops, 1);
    speech.Stop(false);
    EXPECT_EQ(stops, 1);
}

TEST_F(SpeechEngineTest, SetCurrentVoiceStopsSpeechFirst) {
    OndixSpeech& speech = Start();
    std::vector<std::string> events;
    speech.Speak(L"", nullptr, nullptr, [&] { events.push_back("stopped with " + std::to_string(script.voices.size())); });
    speech.SetCurrentVoice(L"v1");
    EXPECT_EQ(events, std::vector<std::string>{"stopped with 0"});
    EXPECT_EQ(script.voices, std::vector<std::wstring>{L"v1"});
}

TEST_F(SpeechEngineTest, SettingsReachTheSynthesiser) {
    OndixSpeech& speech = Start();
    speech.SetRate(60);
    speech.SetPitch(50);
    speech.SetVolume(100);
    speech.SetCurrentLanguage(L"ko_KR");
    EXPECT_EQ(speech.rate, 60);
    EXPECT_EQ(speech.pitch, 50);
    EXPECT_EQ(speech.volume, 100);
    EXPECT_EQ(script.settings, (std::vector<std::pair<char, int>>{{'r', 60}, {'p', 50}, {'v', 100}}));
    EXPECT_EQ(script.languages, std::vector<std::wstring>{L"ko_KR"});
    EXPECT_TRUE(speech.GetVoices().is_array());
    EXPECT_EQ(speech.GetOutputDevice(), L"default");
}

TEST_F(SpeechEngineTest, WithoutSynthesiserTheEngineIsSilent) {
    script.initFails = true;
    OndixSpeech& speech = Start();
    EXPECT_EQ(speech.handle, nullptr);
    int calls = 0;
    speech.Speak(L"hello", [&] { ++calls; }, nullptr, [&] { ++calls; });
    Pump(2);
    speech.Stop(false);
    speech.SetCurrentVoice(L"v1");
    speech.SetRate(10);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(script.bodies.empty());
    EXPECT_TRUE(script.voices.empty());
    EXPECT_TRUE(script.settings.empty());
    EXPECT_TRUE(speech.GetVoices().is_null());
    speech.SetCurrentLanguage(L"en_US");  // still handed over; the library ignores a null handle
    EXPECT_EQ(script.languages.size(), 1u);
    EXPECT_EQ(speech.rate, 10);
}

// The pump sleeps while no chunk waits: a minute without text gives it no tick. Text wakes it, its
// chunks go one a tick, and a period after the last one (or after a stop emptied the queue) it sleeps
// again.
TEST_F(SpeechEngineTest, ThePumpSleepsWhileNoChunkWaits) {
    OndixSpeech& speech = Start();
    const platform::TimerHandle pump = speech.sendTimer;
    ASSERT_NE(pump, 0u);
    EXPECT_TRUE(timers->timer(pump).asleep);
    timers->advance(60000);
    EXPECT_EQ(timers->timer(pump).ticks, 0u);

    std::wstring text;
    for (int i = 0; i < 20; ++i) text += L"word" + std::to_wstring(i) + L" ";
    const std::size_t chunks = BuildSpeechMarkup(text, L" ").size();
    ASSERT_GE(chunks, 2u);
    struct Case {
        const char* name;
        bool stopAfterFirst;
        std::size_t sent;
    };
    for (const Case test : {Case{"spoken to its end", false, chunks}, Case{"stopped after its first chunk", true, 1}}) {
        script.bodies.clear();
        speech.Speak(text, nullptr, nullptr, nullptr);
        EXPECT_FALSE(timers->timer(pump).asleep) << test.name;
        timers->advance(0);
        EXPECT_EQ(script.bodies.size(), 1u) << test.name;
        if (test.stopAfterFirst) speech.Stop(false);
        timers->advance(static_cast<std::uint32_t>(16 * (chunks + 1)));
        EXPECT_EQ(script.bodies.size(), test.sent) << test.name;
        EXPECT_TRUE(timers->timer(pump).asleep) << test.name;
        const std::uint64_t ticks = timers->timer(pump).ticks;
        timers->advance(60000);
        EXPECT_EQ(timers->timer(pump).ticks, ticks) << test.name;
    }
}

TEST_F(SpeechEngineTest, CloseStopsThePumpAndFreesTheSynthesiser) {
    OndixSpeech& speech = Start();
    const platform::TimerHandle timer = speech.sendTimer;
    int ends = 0;
    speech.Speak(L"never spoken", [&] { ++ends; }, nullptr, nullptr);
    speech.Close();
    const auto record = timers->timer(timer);
    EXPECT_TRUE(record.deleted);
    EXPECT_TRUE(record.deleteWaited);
    ASSERT_EQ(timers->queues().size(), 1u);
    EXPECT_TRUE(timers->queues()[0].deleted);
    EXPECT_EQ(script.cleanedUp, std::vector<SpeechContext*>{script.Handle()});

    speech.Speak(L"after close", nullptr, nullptr, nullptr);
    speech.Stop(false);
    Pump(2);
    EXPECT_TRUE(script.bodies.empty());
    EXPECT_EQ(ends, 0);
    engine.reset();  // the destructor does not clean up twice
    EXPECT_EQ(script.cleanedUp.size(), 1u);
}

// An odd byte count leaves half a sample after the last whole one: the chunk still ends, and what
// is queued after it plays.
TEST_F(SpeechEngineTest, AnOddByteCountStillEndsTheChunkOnTheRealStream) {
    OndixSpeech& speech = Start();
    script.audioBytes = 3585;
    std::atomic<int> ends{0};
    speech.Speak(L"odd", [&] { ++ends; }, nullptr, nullptr);
    Pump();
    ASSERT_TRUE(testsupport::waitFor([&] { return ends == 1; }, std::chrono::seconds(20)))
        << device.played().size() << " bytes played, no end";
    speech.Speak(L"later", [&] { ++ends; }, nullptr, nullptr);
    Pump();
    ASSERT_TRUE(testsupport::waitFor([&] { return ends == 2; }, std::chrono::seconds(20)));
    // Each chunk played its 2048 whole samples (the audio of 4097 bytes without the half sample).
    EXPECT_TRUE(testsupport::waitFor([&] { return device.played().size() >= 2 * 4096; }));
    const std::string played = device.played();
    EXPECT_NE(played.find(std::string(1024, 7)), std::string::npos);
}

// A chunk that gives no sound ends on the notifier's thread, not inside the synthesis call: an end
// callback may then change the voice settings, whose calls take the library lock that the
// synthesis call holds.
TEST_F(SpeechEngineTest, EndCallbackOfAChunkWithoutSoundMayChangeTheVoiceSettings) {
    OndixSpeech& speech = Start();
    std::mutex mutex;
    std::condition_variable changed;
    std::future<void> settingRate;
    bool ended = false, rateSet = false;
    std::thread::id endThread;
    speech.Speak(L"short", [&] {
        // The setting runs on a thread of its own with a bounded wait, so that a callback made
        // under the library lock shows as a failure instead of hanging the test.
        std::future<void> setting = std::async(std::launch::async, [&] { speech.SetRate(70); });
        const bool done = setting.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        std::lock_guard<std::mutex> lock(mutex);
        settingRate = std::move(setting);
        ended = true;
        rateSet = done;
        endThread = std::this_thread::get_id();
        changed.notify_all();
    }, nullptr, nullptr);
    Pump();
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return ended; }));
        EXPECT_TRUE(rateSet) << "the end callback ran while the library lock was held";
        EXPECT_NE(endThread, std::this_thread::get_id()) << "the end callback ran inside the synthesis call";
    }
    settingRate.wait();
    EXPECT_EQ(speech.rate, 70);
}

// A slow end callback holds up the ones after it, and none of them is lost.
TEST_F(SpeechEngineTest, FiftyUtterancesWithASlowEndCallbackAllEnd) {
    OndixSpeech& speech = Start();
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int ends = 0;
    auto slowEnd = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return open; });  // slow until all 50 utterances were synthesised
        ++ends;
        changed.notify_all();
    };
    for (int i = 0; i < 50; ++i) {
        speech.Speak(L"utterance" + std::to_wstring(i), slowEnd, nullptr, nullptr);
        Pump();
    }
    EXPECT_EQ(script.bodies.size(), 50u);
    {
        std::unique_lock<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return ends == 50; })) << ends << " of 50 ends";
    }
}

TEST(SpeechEndNotifierTest, NoCallIsDroppedWhileOneHangsAndTheOrderIsKept) {
    SpeechEndNotifier notifier;
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    std::vector<int> calls;
    for (int i = 0; i < 50; ++i) {
        notifier.Post(std::make_shared<const SpeechEndCallback>([&, i] {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return open; });
            calls.push_back(i);
            changed.notify_all();
        }));
    }
    std::unique_lock<std::mutex> lock(mutex);
    open = true;
    changed.notify_all();
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return calls.size() == 50; }))
        << calls.size() << " of 50 calls";
    for (int i = 0; i < 50; ++i) EXPECT_EQ(calls[i], i);
}

}  // namespace

// The speech engine end to end: the real OndixHelper synthesises, PortAudio plays on an ALSA file
// device, and the test compares what reached the device with what the synthesiser delivered. A tap on
// the library's audio callback records each delivery before the engine gets it. The file device plays
// faster than real time: the tests look at bytes and order, never at time.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "alsa_file_device.h"
#include "reader/speech/OndixHelperLibrary.h"
#include "reader/speech/OndixSpeech.h"
#include "reader/speech/SpeechAudioOutput.h"
#include "platform/core/paths.h"
#include "platform/fake/fake_paths.h"
#include "reader/speech/SpeechAudioQueue.h"
#include "reader/speech/SpeechMarkup.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;

using Ranges = std::vector<std::pair<int64_t, int64_t>>;

// What the synthesiser delivered, in order.
struct Delivery {
    std::string audio;
    int64_t user = 0;
    web::json::value marks;
};

struct Tap {
    std::mutex mutex;
    std::vector<Delivery> deliveries;
    SetCallbackFn realSetCallback = nullptr;
} tap;

void TapSetCallback(SpeechContext* handle, SpeechAudioCallback callback) {
    tap.realSetCallback(handle, [callback](uint64_t byteCount, const void* audio, int64_t user, web::json::value marks) {
        {
            std::lock_guard<std::mutex> lock(tap.mutex);
            tap.deliveries.push_back({std::string(static_cast<const char*>(audio), audio ? byteCount : 0), user, marks});
        }
        callback(byteCount, audio, user, std::move(marks));
    });
}

// Collects what the engine reports, from whatever thread it reports it.
struct Reports {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<paRange> ranges;
    std::vector<size_t> rangesAtEnd;  // ranges reported when each end callback came
    int stops = 0;

    SpeechEndCallback End() {
        return [this] {
            std::lock_guard<std::mutex> lock(mutex);
            rangesAtEnd.push_back(ranges.size());
            changed.notify_all();
        };
    }
    SpeechRangeCallback Range() {
        return [this](paRange range) {
            std::lock_guard<std::mutex> lock(mutex);
            ranges.push_back(range);
            changed.notify_all();
        };
    }
    SpeechStopCallback Stop() {
        return [this] {
            std::lock_guard<std::mutex> lock(mutex);
            ++stops;
            changed.notify_all();
        };
    }
    template <class Pred>
    bool WaitUntil(Pred pred, std::chrono::milliseconds timeout = 20s) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return pred(); });
    }
    Ranges RangePairs() {
        std::lock_guard<std::mutex> lock(mutex);
        Ranges pairs;
        for (const paRange& r : ranges) pairs.emplace_back(r.start, r.end);
        return pairs;
    }
};

// The ranges of the words of a text (separated by single blanks).
Ranges WordRanges(const std::wstring& text) {
    Ranges ranges;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L' ', start);
        if (end == std::wstring::npos) end = text.size();
        if (end > start) ranges.emplace_back(start, end);
        start = end + 1;
    }
    return ranges;
}

// The words that playing these deliveries must report, in order: every mark's word, except where the
// synthesiser put two marks at the same time (it may join a short word to the next): of those only
// the later is heard, as of marks passed within one output buffer.
Ranges HeardWords(const std::vector<Delivery>& deliveries) {
    Ranges words;
    for (const Delivery& delivery : deliveries) {
        if (delivery.audio.size() < 3584 || !delivery.marks.is_array()) continue;
        const auto& marks = delivery.marks.as_array();
        for (size_t i = 0; i < marks.size(); ++i) {
            if (i + 1 < marks.size() && marks.at(i + 1).at("time").as_double() == marks.at(i).at("time").as_double())
                continue;
            const auto range = ParseSpeechMarkName(marks.at(i).at("name").as_string());
            if (range) words.emplace_back(range->start, range->end);
        }
    }
    return words;
}

// `part` is `whole` with some elements left out, and it keeps the first and the last.
void ExpectOrderedSelection(const Ranges& part, const Ranges& whole) {
    ASSERT_FALSE(part.empty());
    EXPECT_EQ(part.front(), whole.front());
    EXPECT_EQ(part.back(), whole.back());
    size_t at = 0;
    for (const auto& range : part) {
        while (at < whole.size() && whole[at] != range) ++at;
        ASSERT_LT(at, whole.size()) << "range " << range.first << ":" << range.second << " out of order or unknown";
        ++at;
    }
}

// What a delivery puts on the device: the stream without its first 2048 and last 512 bytes.
std::string PlayedPart(const Delivery& delivery) {
    if (delivery.audio.size() < 3584) return std::string();
    return delivery.audio.substr(2048, delivery.audio.size() - 2560);
}

// How many deliveries, from the first on, have their played parts in the device's bytes, in order.
size_t DeliveriesPlayed(const std::string& played, const std::vector<Delivery>& deliveries) {
    size_t at = 0;
    for (size_t i = 0; i < deliveries.size(); ++i) {
        const std::string part = PlayedPart(deliveries[i]);
        if (part.empty()) continue;
        const size_t found = played.find(part, at);
        if (found == std::string::npos) return i;
        at = found + part.size();
    }
    return deliveries.size();
}

class SpeechAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        {
            std::lock_guard<std::mutex> lock(tap.mutex);
            tap.deliveries.clear();
        }
        platform::setTimerQueues(platform::makeThreadTimerQueues());
        module = dlopen((testsupport::binDir() + "/" + kOndixHelperLibraryName).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        tap.realSetCallback = reinterpret_cast<SetCallbackFn>(dlsym(module, "SetCallback"));
        library = std::make_unique<OndixHelperLibrary>([this](const char* name) -> void* {
            if (std::string(name) == "SetCallback") return reinterpret_cast<void*>(&TapSetCallback);
            return dlsym(module, name);
        });
    }
    void TearDown() override {
        if (engine) engine->Close();
        engine.reset();
        library.reset();
        if (module) dlclose(module);
        platform::setTimerQueues(nullptr);
    }
    OndixSpeech& Start() {
        engine = std::make_unique<OndixSpeech>(library.get());
        engine->StartSendTimer();
        return *engine;
    }
    size_t Delivered() {
        std::lock_guard<std::mutex> lock(tap.mutex);
        return tap.deliveries.size();
    }
    std::vector<Delivery> Deliveries(size_t from = 0) {
        std::lock_guard<std::mutex> lock(tap.mutex);
        if (from >= tap.deliveries.size()) return {};
        return std::vector<Delivery>(tap.deliveries.begin() + from, tap.deliveries.end());
    }
    // Waits until `chunks` deliveries from `from` on were made and reached `file`, then for the end
    // callback that follows their last word; true when all of it came.
    bool WaitUntilPlayed(Reports& reports, size_t from, size_t chunks, const std::string& file = "default") {
        const bool played = testsupport::waitFor(
            [&] {
                const auto deliveries = Deliveries(from);
                return deliveries.size() >= chunks &&
                       DeliveriesPlayed(device.played(file), deliveries) == deliveries.size();
            },
            20s);
        const size_t words = HeardWords(Deliveries(from)).size();
        const bool ended = played && reports.WaitUntil([&] {
            return !reports.rangesAtEnd.empty() && reports.rangesAtEnd.back() >= words;
        });
        if (!ended) {
            const auto deliveries = Deliveries(from);
            ADD_FAILURE() << deliveries.size() << " of " << chunks << " deliveries, "
                          << DeliveriesPlayed(device.played(file), deliveries) << " of them played ("
                          << device.played(file).size() << " bytes on " << file << "), "
                          << reports.RangePairs().size() << " of " << words << " ranges, "
                          << reports.rangesAtEnd.size() << " end callbacks";
        }
        return ended;
    }
    void ExpectAllPlayed(size_t from = 0, const std::string& file = "default") {
        const auto deliveries = Deliveries(from);
        EXPECT_EQ(DeliveriesPlayed(device.played(file), deliveries), deliveries.size());
    }

    testsupport::AlsaFileDevice device{{"second"}};
    void* module = nullptr;
    std::unique_ptr<OndixHelperLibrary> library;
    std::unique_ptr<OndixSpeech> engine;
};

const std::wstring kSentence = L"The quick brown fox jumps over the lazy dog near the quiet river bank";

TEST_F(SpeechAudioTest, PlaysWhatWasSynthesisedAndReportsEveryWordOnceInOrder) {
    OndixSpeech& speech = Start();
    Reports reports;
    speech.Speak(kSentence, reports.End(), reports.Range(), reports.Stop());
    const size_t chunks = BuildSpeechMarkup(kSentence, L" ").size();
    EXPECT_TRUE(WaitUntilPlayed(reports, 0, chunks));

    EXPECT_EQ(Deliveries().size(), chunks);
    ExpectAllPlayed();
    EXPECT_EQ(reports.RangePairs(), HeardWords(Deliveries()));
    ExpectOrderedSelection(reports.RangePairs(), WordRanges(kSentence));
    EXPECT_EQ(reports.stops, 0);
}

TEST_F(SpeechAudioTest, QueuedTextsPlayInOrderWithTheLatestCallbacks) {
    OndixSpeech& speech = Start();
    Reports first, second;
    const std::wstring one = L"first come first served";
    const std::wstring two = L"then the second text follows it";
    speech.Speak(one, first.End(), first.Range(), first.Stop());
    speech.Speak(two, second.End(), second.Range(), second.Stop());
    const size_t chunks = BuildSpeechMarkup(one, L" ").size() + BuildSpeechMarkup(two, L" ").size();
    auto expected = WordRanges(one);
    const auto more = WordRanges(two);
    expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_TRUE(WaitUntilPlayed(second, 0, chunks));

    ExpectAllPlayed();
    EXPECT_EQ(second.RangePairs(), HeardWords(Deliveries()));
    ExpectOrderedSelection(second.RangePairs(), expected);
    EXPECT_TRUE(first.RangePairs().empty());
    EXPECT_TRUE(first.rangesAtEnd.empty());
}

TEST_F(SpeechAudioTest, StopInTheMiddleEndsTheAudioAndCallsTheStopCallback) {
    OndixSpeech& speech = Start();
    Reports reports;
    std::wstring text;
    for (int i = 0; i < 12; ++i) text += L"this sentence keeps going for quite a while ";
    const size_t chunks = BuildSpeechMarkup(text, L" ").size();
    speech.Speak(text, reports.End(), reports.Range(), reports.Stop());
    ASSERT_TRUE(reports.WaitUntil([&] { return !reports.ranges.empty(); }));

    speech.Stop(false);
    EXPECT_EQ(reports.stops, 1);
    const size_t rangesAtStop = reports.RangePairs().size();
    const size_t deliveredAtStop = Delivered();
    const size_t playedAtStop = device.played().size();

    // Give a send pump that was not stopped the time to go on; nothing more may come.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(reports.RangePairs().size(), rangesAtStop);
    EXPECT_LE(Delivered(), deliveredAtStop + 1);  // at most the synthesis that was under way
    EXPECT_LT(Delivered(), chunks);
    EXPECT_EQ(device.played().size(), playedAtStop);
    EXPECT_EQ(reports.stops, 1);

    // The engine speaks again afterwards.
    Reports again;
    const size_t before = Delivered();
    speech.Speak(L"back again", again.End(), again.Range(), again.Stop());
    EXPECT_TRUE(WaitUntilPlayed(again, before, 1));
    ExpectAllPlayed(before);
    EXPECT_EQ(again.RangePairs(), WordRanges(L"back again"));
}

TEST_F(SpeechAudioTest, BlankAndEmptyTextsSayNothingAndHoldNothingUp) {
    OndixSpeech& speech = Start();
    Reports reports;
    speech.Speak(L"", reports.End(), reports.Range(), reports.Stop());
    speech.Speak(L" ", reports.End(), reports.Range(), reports.Stop());
    speech.Speak(L"\r\n", reports.End(), reports.Range(), reports.Stop());
    speech.Speak(L"spoken", reports.End(), reports.Range(), reports.Stop());
    // Two syntheses: the CR LF's chunk of one blank, then the word.
    EXPECT_TRUE(WaitUntilPlayed(reports, 0, 2));
    EXPECT_EQ(reports.RangePairs(), WordRanges(L"spoken"));
    ExpectAllPlayed();
}

TEST_F(SpeechAudioTest, AnotherOutputDeviceTakesTheFollowingSpeech) {
    OndixSpeech& speech = Start();
    EXPECT_EQ(speech.GetOutputDevice(), L"default");
    speech.SetOutputDevice(L"no such device");
    EXPECT_EQ(speech.GetOutputDevice(), L"default");

    Reports reports;
    speech.Speak(L"", nullptr, nullptr, reports.Stop());
    speech.SetOutputDevice(L"second");
    EXPECT_EQ(speech.GetOutputDevice(), L"second");
    EXPECT_EQ(reports.stops, 1);  // changing the device stops speech

    const std::wstring text = L"on the second device";
    speech.Speak(text, reports.End(), reports.Range(), nullptr);
    EXPECT_TRUE(WaitUntilPlayed(reports, 0, BuildSpeechMarkup(text, L" ").size(), "second"));
    ExpectAllPlayed(0, "second");
    EXPECT_EQ(reports.RangePairs(), HeardWords(Deliveries()));
    EXPECT_TRUE(device.played().empty());
}

// Without a device the engine is built all the same: its audio goes unheard with its end callback,
// and the missing sound is reported once. A device that comes later (here the user's configuration
// is there again) is used by the next speech, with nothing else done.
TEST_F(SpeechAudioTest, WithoutADeviceSpeechGoesUnheardAndADeviceThatComesLaterIsUsed) {
    std::atomic<int> noSound{0};
    Reports reports;
    {
        testsupport::NoAudioDevice none;
        OndixSpeech& speech = Start();
        speech.SetNoSoundCallback([&] { ++noSound; });
        for (const wchar_t* text : {L"hello", L"again"}) {
            const size_t ends = reports.rangesAtEnd.size();
            speech.Speak(text, reports.End(), reports.Range(), nullptr);
            EXPECT_TRUE(reports.WaitUntil([&] { return reports.rangesAtEnd.size() > ends; })) << "no end for unheard speech";
        }
        EXPECT_EQ(noSound.load(), 1);
        EXPECT_TRUE(reports.RangePairs().empty());
    }
    const size_t from = Delivered();
    engine->Speak(L"hello", reports.End(), reports.Range(), nullptr);
    EXPECT_TRUE(WaitUntilPlayed(reports, from, 1));
    EXPECT_EQ(reports.RangePairs(), WordRanges(L"hello"));
}

// A sound configuration that ends a process starting PortAudio (its device listing asserts when
// the configuration file is missing or empty) is tried in OndixCheck only: here speech goes unheard,
// the device list is empty, and this process goes on. With the configuration back, speech is heard.
TEST_F(SpeechAudioTest, ABrokenSoundConfigurationDoesNotEndTheProcess) {
    auto paths = std::make_shared<platform::FakePaths>();
    paths->setExecutablePath(testsupport::binDir() + "/Ondix");  // OndixCheck is beside it
    platform::setPaths(paths);
    testsupport::TempDir dir("ondix-alsa-config");
    testsupport::writeFile(dir / "empty.conf", "");
    Reports reports;
    std::atomic<int> noSound{0};
    for (const std::string& config : {dir / "missing.conf", dir / "empty.conf"}) {
        SCOPED_TRACE(config);
        testsupport::ScopedEnv broken("ALSA_CONFIG_PATH", config);
        EXPECT_TRUE(SpeechAudioOutput::ListDevices().empty());
        if (!engine) {
            Start();
            engine->SetNoSoundCallback([&] { ++noSound; });
        }
        const size_t ends = reports.rangesAtEnd.size();
        engine->Speak(L"hello", reports.End(), reports.Range(), nullptr);
        EXPECT_TRUE(reports.WaitUntil([&] { return reports.rangesAtEnd.size() > ends; }));
        EXPECT_TRUE(reports.RangePairs().empty());
    }
    EXPECT_EQ(noSound.load(), 1);
    const size_t from = Delivered();
    engine->Speak(L"hello", reports.End(), reports.Range(), nullptr);
    EXPECT_TRUE(WaitUntilPlayed(reports, from, 1));
    platform::setPaths(nullptr);
}

// The samples of recorded 16-bit audio.
std::vector<int16_t> Samples(const std::string& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Sound is any sample at least this loud; the synthesiser's pauses stay below it.
constexpr int kAudible = 50;

bool Audible(int16_t sample) { return std::abs(int(sample)) >= kAudible; }

// The first audible sample, or -1.
long FirstSound(const std::vector<int16_t>& samples) {
    const auto it = std::find_if(samples.begin(), samples.end(), Audible);
    return it == samples.end() ? -1 : long(it - samples.begin());
}

// The first audible sample after the longest pause between sounds, or -1.
long SoundAfterLongestPause(const std::vector<int16_t>& samples) {
    long lastSound = -1, best = -1, longest = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (!Audible(samples[i])) continue;
        if (lastSound >= 0 && long(i) - lastSound > longest) {
            longest = long(i) - lastSound;
            best = long(i);
        }
        lastSound = long(i);
    }
    return best;
}

// A word's range is reported when the playback reaches the word's sound. Two words with a pause
// between them: the second word's range comes where the first sound after the pause is in the
// recording. Positions are bytes of the recording, not times: the range callback notes how much
// had reached the device when it came (PortAudio hands the device each buffer once the callback
// that filled it returns). The synthesiser's mark lies a little before the word's first audible
// sample (about 11 ms: the onset of the first sound); that lead is measured on the first word,
// whose mark is where the playback starts, and must be the same after the pause.
TEST_F(SpeechAudioTest, TheSecondWordIsReportedWhereItsSoundStartsAfterAPause) {
    OndixSpeech& speech = Start();
    const std::wstring text = L"Attention, everybody";
    const paRange first{0, 10}, second{11, 20};
    std::mutex mutex;
    std::vector<std::pair<paRange, size_t>> reported;  // range, bytes on the device when it came
    Reports reports;
    const std::string file = device.file();
    speech.Speak(text, reports.End(), [&](paRange range) {
        struct stat st {};
        const size_t onDevice = ::stat(file.c_str(), &st) == 0 ? size_t(st.st_size) : 0;
        std::lock_guard<std::mutex> lock(mutex);
        reported.emplace_back(range, onDevice);
    }, nullptr);
    ASSERT_TRUE(reports.WaitUntil([&] { return !reports.rangesAtEnd.empty(); }));
    ASSERT_TRUE(testsupport::waitFor([&] { return DeliveriesPlayed(device.played(), Deliveries()) == 1; }));

    const std::vector<int16_t> samples = Samples(device.played());
    const long firstSound = FirstSound(samples);
    const long soundAfterPause = SoundAfterLongestPause(samples);
    ASSERT_GE(firstSound, 0);
    ASSERT_GT(soundAfterPause, firstSound);
    std::lock_guard<std::mutex> lock(mutex);
    auto at = [&](const paRange& word) -> double {
        for (const auto& [range, bytes] : reported)
            if (range.start == word.start && range.end == word.end) return bytes / 2 / 16.0;  // ms
        ADD_FAILURE() << "no range " << word.start << ":" << word.end;
        return -1000;
    };
    const double firstLead = firstSound / 16.0 - at(first);
    const double secondLead = soundAfterPause / 16.0 - at(second);
    EXPECT_NEAR(secondLead, firstLead, 5.0) << "second word's sound at " << soundAfterPause / 16.0 << " ms";
    EXPECT_NEAR(secondLead, 0.0, 20.0);
    EXPECT_GT(soundAfterPause / 16.0 - firstSound / 16.0, 500.0);  // the pause is there
}

// The voice chosen reaches the synthesis: one text under two voices sounds different.
TEST_F(SpeechAudioTest, OneTextUnderTwoVoicesGivesDifferentAudio) {
    OndixSpeech& speech = Start();
    const web::json::value voices = speech.GetVoices();
    ASSERT_TRUE(voices.is_array());
    std::vector<std::wstring> ids;
    for (const auto& voice : voices.as_array()) {
        const std::string id = voice.at("id").as_string();
        if (id == "gmw/en-US" || id == "roa/es") ids.emplace_back(id.begin(), id.end());
    }
    ASSERT_EQ(ids.size(), 2u) << voices.serialize();
    std::vector<std::string> audio;
    for (const std::wstring& id : ids) {
        speech.SetCurrentVoice(id);
        Reports reports;
        const size_t before = Delivered();
        speech.Speak(L"hola amigo", reports.End(), reports.Range(), nullptr);
        ASSERT_TRUE(WaitUntilPlayed(reports, before, 1));
        audio.push_back(Deliveries(before).front().audio);
    }
    EXPECT_GT(audio[0].size(), 3584u);
    EXPECT_GT(audio[1].size(), 3584u);
    EXPECT_NE(audio[0], audio[1]);
    // Not only a little: the two renderings differ in length or in most of their samples.
    size_t same = 0;
    for (size_t i = 0; i < std::min(audio[0].size(), audio[1].size()); ++i) same += audio[0][i] == audio[1][i];
    EXPECT_TRUE(audio[0].size() != audio[1].size() || same < audio[0].size() / 2);
}

// The reading mode is read by the hook, WinEvent and automation threads while the settings page
// writes it (the thread-sanitizer build tells a plain field from an atomic one here).
TEST_F(SpeechAudioTest, ReadingModeIsSharedBetweenThreads) {
    OndixSpeech& speech = Start();
    std::atomic<bool> reading{false}, stop{false};
    std::thread settings([&] {
        while (!reading) std::this_thread::yield();
        for (int i = 0; !stop; ++i) speech.readingMode = (i % 2) ? 5 : 7;
        speech.readingMode = 5;
    });
    reading = true;
    int seen = 0;
    for (int i = 0; i < 100000; ++i) seen |= speech.readingMode;
    stop = true;
    settings.join();
    EXPECT_EQ(speech.readingMode, 5);
    EXPECT_EQ(seen & ~7, 0);  // only the values written were ever read
}

}  // namespace

namespace {

TEST(OndixHelperLibraryTest, LoadsByAbsolutePathOnlyAndBindsByName) {
    const std::string path = testsupport::binDir() + "/" + kOndixHelperLibraryName;
    auto library = OndixHelperLibrary::Load(path);
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(library->HasSpeech());
    EXPECT_NE(library->recognizeImage, nullptr);
    EXPECT_NE(library->getLanguages, nullptr);
    library->Unload();
    EXPECT_FALSE(library->HasSpeech());
    EXPECT_EQ(library->recognizeImage, nullptr);

    EXPECT_EQ(OndixHelperLibrary::Load(kOndixHelperLibraryName), nullptr);  // never along a search path
    EXPECT_EQ(OndixHelperLibrary::Load(testsupport::binDir() + "/libNoSuchHelper.so"), nullptr);
    EXPECT_EQ(OndixHelperLibrary::Load(""), nullptr);
}

}  // namespace

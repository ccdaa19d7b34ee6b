// Speech synthesis through the loaded library: real espeak-ng, the callback's results checked.
// gtest before cpprest, whose json.h defines a macro U.
#include <gtest/gtest.h>

#include "helper_library.h"
#include "test_support.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using web::json::value;

namespace {

// Drives the speech calls end to end on a real handle and judges them by what reaches the
// callback. The fixture opens a handle and registers a callback that copies each result into a
// Delivery; a test then sends a body through SpeakOnce and inspects the copy. Nothing waits,
// because Speak runs the callback before it returns. Rate, language and voice stay with the handle
// between calls, so the order of steps inside a test matters. Sizes rest on a 44-byte header and
// 32000 bytes a second (16000 samples of 2 bytes).
constexpr double kTicksPerTimeUnit = 256.0;  // "time" is 100 ns units x 0.00390625

// What one callback delivered.
struct Delivery {
    // These defaults are what SpeakOnce returns when nothing arrived. They do not pass as a
    // reported failure, since marks is then JSON null and ExpectFailure wants a number.
    std::uint64_t byteCount = 0;
    // Kept apart from the bytes, because an empty vector cannot tell a null pointer from a block
    // of length zero.
    bool audioNull = true;
    std::vector<std::uint8_t> audio;
    std::int64_t user = 0;
    value marks;
    std::thread::id thread;
};

// Little-endian read without a bounds check: at + 3 must lie inside b. Bytes 80 3E 00 00 give
// 0x3E80, which is 16000. The top byte is cast before the shift because it would otherwise be a
// signed int, and a value of 0x80 or more would run into the sign bit.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }

// The markup the speech engine sends: a mark named "start:end" (single-quoted) before each word.
std::wstring MarkedBody(const std::wstring& text) {
    std::wstring body;
    std::size_t p = 0;
    // Words are split at single blanks, and offsets count wchar_t units of the plain text, end
    // exclusive. "Hello world," gives 0:5 and 6:12, the comma belonging to its word. The text goes
    // in unescaped, so a bare & stays bare.
    while (p < text.size()) {
        std::size_t end = text.find(L' ', p);
        if (end == std::wstring::npos) end = text.size();
        if (!body.empty()) body += L' ';
        body += L"<mark name='" + std::to_wstring(p) + L":" + std::to_wstring(end) + L"'/>" + text.substr(p, end - p);
        // Steps over the blank. After the last word p becomes size + 1, which ends the loop.
        p = end + 1;
    }
    return body;
}

// Seconds of speech after the header.
double Seconds(const Delivery& d) { return (d.byteCount - 44) / 32000.0; }

// One fresh handle and one list of deliveries per test. The helpers that take a handle and a list
// also serve tests that open further handles.
class Speech : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Helper().ok()) << Helper().error;
        handle_ = Helper().InitTTS();
        ASSERT_NE(handle_, nullptr);
        Listen(handle_, deliveries_);
    }
    // Runs before the members are destroyed, so the callback's reference to deliveries_ is valid
    // for as long as the handle lives.
    void TearDown() override { Helper().CleanUp(handle_); }

    // The callback keeps a reference to the list, not a copy: the list must stay in place, and
    // outlive the handle's last Speak.
    static void Listen(SpeechContext* handle, std::vector<Delivery>& into) {
        Helper().SetCallback(handle, [&into](std::uint64_t count, const void* audio, std::int64_t user, value marks) {
            Delivery d;
            d.byteCount = count;
            d.audioNull = audio == nullptr;
            // The bytes are copied because the tests look at them after the callback has returned.
            // count is in bytes, hence the cast before the pointer addition.
            if (audio) d.audio.assign(static_cast<const std::uint8_t*>(audio), static_cast<const std::uint8_t*>(audio) + count);
            d.user = user;
            d.marks = std::move(marks);
            d.thread = std::this_thread::get_id();
            into.push_back(std::move(d));
        });
    }

    // Speaks and returns the one delivery (a failed expectation when there is not exactly one).
    Delivery SpeakOnce(SpeechContext* handle, std::vector<Delivery>& from, const std::wstring& body, std::int64_t user = 7) {
        // Settings are often changed between calls in one test; clearing first means the count
        // below covers this call alone.
        from.clear();
        Helper().Speak(handle, body, user);
        EXPECT_EQ(from.size(), 1u);
        // The expectation above does not stop the test, so an empty list has to be handled before
        // front().
        return from.empty() ? Delivery{} : from.front();
    }
    Delivery SpeakOnce(const std::wstring& body, std::int64_t user = 7) { return SpeakOnce(handle_, deliveries_, body, user); }

    // A failure is still one delivery: no bytes, a null pointer, the caller's own user value and
    // the JSON number 0 as marks. Null marks mean something else, namely speech without marks.
    static void ExpectFailure(const Delivery& d, std::int64_t user) {
        EXPECT_EQ(d.byteCount, 0u);
        EXPECT_TRUE(d.audioNull);
        EXPECT_EQ(d.user, user);
        EXPECT_TRUE(d.marks.is_number()) << d.marks.serialize();
        // as_double throws on a value that is not a number; -1 makes the check fail normally
        // instead.
        EXPECT_EQ(d.marks.is_number() ? d.marks.as_double() : -1, 0.0);
    }

    std::string VoiceWithLanguage(const std::string& language) {
        // Held in a local because as_array returns a reference into it, which the loop uses
        // throughout.
        const value voices = Helper().GetVoices(handle_);
        for (const value& v : voices.as_array()) {
            if (v.at("language").as_string() == language) return v.at("id").as_string();
        }
        ADD_FAILURE() << "no voice for " << language;
        return {};
    }

    SpeechContext* handle_ = nullptr;
    std::vector<Delivery> deliveries_;
};

}  // namespace

TEST_F(Speech, MarkedSentenceGivesAudioAndMarksInOrderInsideTheAudio) {
    const std::wstring text = L"Hello world, this is a marked sentence";
    // The user value needs more than 32 bits, so a cut anywhere on its way would show.
    const Delivery d = SpeakOnce(MarkedBody(text), 0x1234567890LL);
    EXPECT_EQ(d.thread, std::this_thread::get_id());  // on the calling thread, before Speak returned
    EXPECT_EQ(d.user, 0x1234567890LL);
    ASSERT_FALSE(d.audioNull);
    // Fatal, as are the two checks around it, because the fixed offsets read below need a buffer
    // at least this long.
    ASSERT_GT(d.byteCount, 3584u);
    ASSERT_EQ(d.audio.size(), d.byteCount);

    // WAV, 16 kHz, mono, 16-bit, its data chunk to the end.
    EXPECT_EQ(std::memcmp(d.audio.data(), "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(d.audio.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(U16(d.audio, 20), 1);       // PCM
    EXPECT_EQ(U16(d.audio, 22), 1);       // channels
    EXPECT_EQ(U32(d.audio, 24), 16000u);  // rate
    EXPECT_EQ(U16(d.audio, 34), 16);      // bits
    EXPECT_EQ(std::memcmp(d.audio.data() + 36, "data", 4), 0);
    EXPECT_EQ(U32(d.audio, 40), d.byteCount - 44);
    // The first 2048 and the last 512 bytes are silent (the player skips them); speech follows.
    auto silent = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            if (d.audio[i] != 0) return false;
        }
        return true;
    };
    // Starts at 44, since the header is part of the first 2048 bytes and is not silent.
    EXPECT_TRUE(silent(44, 2048));
    EXPECT_TRUE(silent(d.byteCount - 512, d.byteCount));
    EXPECT_FALSE(silent(2048, d.byteCount - 512));
    EXPECT_GT(Seconds(d), 1.0);
    EXPECT_LT(Seconds(d), 6.0);

    // One mark per word, named as written (single quotes and all), times rising within the audio.
    ASSERT_TRUE(d.marks.is_array()) << d.marks.serialize();
    // The last end, 38, is the length of the text.
    const std::vector<std::string> names = {"0:5", "6:12", "13:17", "18:20", "21:22", "23:29", "30:38"};
    ASSERT_EQ(d.marks.size(), names.size()) << d.marks.serialize();
    double previous = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const value& mark = d.marks.at(i);
        EXPECT_EQ(mark.at("name").as_string(), names[i]);
        // Times 256 gives 100 ns units, and 1e7 of those make a second: a stored 39062.5 is
        // 10,000,000 units, or 1 s.
        const double seconds = mark.at("time").as_double() * kTicksPerTimeUnit / 1e7;
        // 2004 is 2048 - 44, the silent bytes after the header, about 0.063 s.
        EXPECT_GE(seconds, 2004 / 32000.0) << names[i];  // not before the lead-in's end
        EXPECT_LT(seconds, Seconds(d)) << names[i];
        if (i > 0) {
            EXPECT_GT(seconds, previous) << names[i];
        }
        previous = seconds;
    }
}

TEST_F(Speech, BodyWithoutMarksGivesNullMarks) {
    for (const wchar_t* body : {L"Plain words without marks", L"a&lt;b &amp; &apos;c&apos;"}) {
        const Delivery d = SpeakOnce(body);
        EXPECT_GT(d.byteCount, 3584u);
        EXPECT_TRUE(d.marks.is_null()) << d.marks.serialize();
    }
}

TEST_F(Speech, RateChangesTheLengthAndStaysWithItsHandle) {
    const std::wstring body = MarkedBody(L"The quick brown fox jumps over the lazy dog");
    const double normal = Seconds(SpeakOnce(body));
    Helper().SetRate(handle_, 0);  // half the normal speed
    const double slow = Seconds(SpeakOnce(body));
    Helper().SetRate(handle_, 100);  // three times
    const double fast = Seconds(SpeakOnce(body));
    // Nominally 2 times and a third of the normal length; the limits leave room for pauses that do
    // not scale exactly.
    EXPECT_GT(slow, normal * 1.5);
    EXPECT_LT(fast, normal * 0.6);
    Helper().SetRate(handle_, -50);  // out of range: refused, the rate stays
    // Still short, so -50 was neither applied nor clamped to 0, which would have given the slow
    // length.
    EXPECT_LT(Seconds(SpeakOnce(body)), normal * 0.6);

    // A second handle has its own settings.
    SpeechContext* other = Helper().InitTTS();
    ASSERT_NE(other, nullptr);
    std::vector<Delivery> otherDeliveries;
    Listen(other, otherDeliveries);
    EXPECT_GT(Seconds(SpeakOnce(other, otherDeliveries, body)), normal * 0.8);
    Helper().CleanUp(other);
}

TEST_F(Speech, VoicesAreListedAndChosenByExactIdentifier) {
    const value voices = Helper().GetVoices(handle_);
    ASSERT_TRUE(voices.is_array());
    ASSERT_GT(voices.size(), 10u);
    for (const value& v : voices.as_array()) {
        EXPECT_FALSE(v.at("name").as_string().empty());
        EXPECT_NE(v.at("id").as_string().rfind("mb/", 0), 0u) << "mbrola voices are not installed";
        EXPECT_FALSE(v.at("language").as_string().empty());
    }
    const std::wstring defaultVoice = Helper().GetCurrentVoice(handle_);
    const std::string english = VoiceWithLanguage("en-US");
    // VoiceWithLanguage returns the first match, so the default must be the first en-US voice in
    // the list. Widening byte by byte suits ASCII identifiers only.
    EXPECT_EQ(defaultVoice, std::wstring(english.begin(), english.end()));

    const std::string korean = VoiceWithLanguage("ko");
    const std::wstring koreanId(korean.begin(), korean.end());
    // A different language is set first to show that the voice chosen afterwards is the one
    // reported.
    Helper().SetCurrentLanguage(handle_, L"es");
    Helper().SetCurrentVoice(handle_, koreanId);
    EXPECT_EQ(Helper().GetCurrentVoice(handle_), koreanId);
    EXPECT_GT(SpeakOnce(MarkedBody(L"안녕하세요 여러분")).byteCount, 3584u);

    // Another handle keeps its own voice.
    SpeechContext* other = Helper().InitTTS();
    EXPECT_EQ(Helper().GetCurrentVoice(other), defaultVoice);
    Helper().CleanUp(other);

    // Unknown identifiers, and one that differs only in letter case, give the default voice.
    std::wstring upper = koreanId;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
    for (const std::wstring& id : {std::wstring(L"no/such-voice"), upper, std::wstring()}) {
        // Goes back to the Korean voice each round, so that the default seen below can only come
        // from the identifier under test.
        Helper().SetCurrentVoice(handle_, koreanId);
        Helper().SetCurrentVoice(handle_, id);
        EXPECT_EQ(Helper().GetCurrentVoice(handle_), defaultVoice);
        EXPECT_GT(SpeakOnce(L"Still speaking").byteCount, 3584u);
    }
}

TEST_F(Speech, LanguagesWithoutVoiceOrNotATagFailAsOneCallback) {
    for (const wchar_t* language : {L"xx-YY", L"en US", L"en\" onload=\"x", L"../en"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(language)));
        Helper().SetCurrentLanguage(handle_, language);
        // The negative user value also shows that the sign survives.
        ExpectFailure(SpeakOnce(MarkedBody(L"Hello world"), -3), -3);
    }
    // Tags written the POSIX way are spoken.
    for (const wchar_t* language : {L"ko_KR", L"vi-VN", L"es", L""}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(language)));
        Helper().SetCurrentLanguage(handle_, language);
        EXPECT_GT(SpeakOnce(MarkedBody(L"Hello world")).byteCount, 3584u);
    }
}

// Text that espeak-ng cannot take (digits of Tamil and other scripts, unassigned code points, signs
// it mishandles, U+FFFE and U+FFFF) still speaks, with the marks of its words. That none of it reaches the synthesiser
// shows in the document (helper_parts) and under memcheck (helper_speech_memcheck).
TEST_F(Speech, TextTheSynthesiserCannotTakeStillSpeaks) {
    // Expected names count the characters as given, whatever is done with them before synthesis:
    // in the third case five code points after "number " make 7:12, and "here" still starts at 13.
    const std::pair<std::wstring, std::vector<std::string>> cases[] = {
        {MarkedBody(L"\u0BEF"), {"0:1"}},
        {MarkedBody(L"\u0BE6\u0BE7\u0BE8\u0BE9\u0BEA \u0BEB\u0BEC\u0BED\u0BEE\u0BEF"), {"0:5", "6:11"}},
        {MarkedBody(L"number \u0BEF\u0B80\u0B8B\u0BD8\u0BFF here"), {"0:6", "7:12", "13:17"}},
        {MarkedBody(L"a\uFFFEb\uFFFF c"), {"0:4", "5:6"}},
        {MarkedBody(L"page \u0BE6\u0AEF \u0B80 &y"), {"0:4", "5:7", "8:9", "10:12"}},
        {MarkedBody(L"a \u10BA\u10F9 b"), {"0:1", "2:4", "5:6"}},
    };
    for (const auto& [body, marks] : cases) {
        SCOPED_TRACE(testing::PrintToString(body));
        const Delivery d = SpeakOnce(body);
        EXPECT_GT(d.byteCount, 3584u);
        std::vector<std::string> names;
        // Marks that are no array leave names empty, so the comparison reports the case instead of
        // throwing.
        if (d.marks.is_array())
            for (const value& mark : d.marks.as_array()) names.push_back(mark.at("name").as_string());
        EXPECT_EQ(names, marks);
    }
}

TEST_F(Speech, SpeakWithoutCallbackThrowsTheEmptyFunctionError) {
    // Replaces the callback from SetUp with an empty one.
    Helper().SetCallback(handle_, SpeechAudioCallback());
    EXPECT_THROW(Helper().Speak(handle_, L"Hello", 1), std::bad_function_call);
}

TEST_F(Speech, NullHandleDoesNothing) {
    Helper().Speak(nullptr, L"Hello", 1);
    Helper().SetRate(nullptr, 50);
    Helper().SetPitch(nullptr, 50);
    Helper().SetVolume(nullptr, 50);
    Helper().SetCurrentLanguage(nullptr, L"en");
    Helper().SetCurrentVoice(nullptr, L"gmw/en-US");
    Helper().SetCallback(nullptr, [](std::uint64_t, const void*, std::int64_t, value) { ADD_FAILURE(); });
    Helper().Stop(nullptr);
    Helper().CleanUp(nullptr);
    EXPECT_TRUE(Helper().GetVoices(nullptr).is_null());
    EXPECT_EQ(Helper().GetCurrentVoice(nullptr), L"");
    // The fixture's own handle is still listening, so this shows that no call with a null handle
    // reached it.
    EXPECT_TRUE(deliveries_.empty());
}

TEST_F(Speech, StopDoesNotInterruptAndHandlesOnManyThreadsAllDeliver) {
    // Each thread speaks on its own handle while the main thread calls Stop on them.
    constexpr int kThreads = 3;
    std::vector<SpeechContext*> handles;
    // Sized once and never resized, because each callback holds a reference to its element. Each
    // thread fills only its own element, so no lock is needed.
    std::vector<std::vector<Delivery>> results(kThreads);
    for (int i = 0; i < kThreads; ++i) {
        handles.push_back(Helper().InitTTS());
        ASSERT_NE(handles.back(), nullptr);
        Listen(handles.back(), results[i]);
        Helper().SetRate(handles.back(), i * 40);
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // i is captured by value, since the loop variable changes while threads run; handles is
        // complete before the first thread starts.
        threads.emplace_back([&, i] { Helper().Speak(handles[i], MarkedBody(L"A sentence long enough to be stopped"), i); });
    }
    for (int k = 0; k < 20; ++k) {
        for (SpeechContext* h : handles) Helper().Stop(h);
        std::this_thread::yield();
    }
    // Results are read and handles released only after every thread has ended.
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        ASSERT_EQ(results[i].size(), 1u) << i;
        EXPECT_EQ(results[i][0].user, i);
        EXPECT_GT(results[i][0].byteCount, 3584u);
        // The sentence has seven words, so seven marks show that Stop cut nothing off.
        EXPECT_EQ(results[i][0].marks.size(), 7u);
        Helper().CleanUp(handles[i]);
    }
}

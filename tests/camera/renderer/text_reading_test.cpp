// The reading of recognised text on the renderer, over scripted recognition and speech whose
// callbacks the test fires, as the engine's threads would: recognition outcomes, line by line with
// the view following the heard word, ends between the chunks of one line, lines that give no sound,
// stepping, pausing when
// another speaker stops speech, callbacks after shut-down, and all of it from several threads.
#include <cmath>
#include <cstdint>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <cpprest/json.h>

#include "camera/reading/RecognisedText.h"
#include "camera/renderer/GraphicsClass.h"
#include "renderer_test_support.h"
#include "scripted_reading.h"
#include "tests/shell/config/config_sandbox.h"

using cameratest::ResultOfLines;
using cameratest::ScriptedReading;

namespace {

const std::uint8_t kPng[] = {0x89, 'P', 'N', 'G'};

class TextReading : public ::testing::Test {
protected:
    void SetUp() override {
        GraphicsClass::Services services;
        services.clock = clock;
        services.pacer = pacer;
        services.reading = reading;
        renderer = std::make_unique<GraphicsClass>(services);
        renderer->viewer = &viewer;
        ASSERT_EQ(renderer->Initialize(400, 200), 0);
        ASSERT_TRUE(pacer->WaitIdle());
        renderer->SetFrameSize(400, 200);
    }
    void TearDown() override {
        if (!renderer) return;
        renderer->viewer = nullptr;
        renderer->Shutdown();
    }

    // A recognition of `lines` as the render pass hands it over.
    void Recognise(const web::json::value& result) {
        reading->SetResult(result);
        renderer->SetReadingState(READING_RECOGNISING);
        renderer->OnFrameEncoded(kPng, sizeof kPng);
    }
    void RecogniseLines(const std::vector<std::wstring>& lines) { Recognise(ResultOfLines(lines)); }
    GraphicsClass::ReadingPosition Pos() const { return renderer->Position(); }
    std::wstring LastStatus() const {
        const auto s = viewer.statuses();
        return s.empty() ? L"" : s.back().text;
    }
    // Steps to line `line`, word `word` from the start of the text.
    void GoTo(int line, int word) {
        for (int i = 0; i < line; ++i) renderer->MoveReadingPosition(1);
        for (int i = 0; i < word; ++i) renderer->MoveReadingPosition(3);
        ASSERT_EQ(Pos().lineIndex, line);
        ASSERT_EQ(Pos().wordIndex, word);
    }

    ConfigSandbox config;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<SteppedPacer> pacer = std::make_shared<SteppedPacer>();
    std::shared_ptr<ScriptedReading> reading = std::make_shared<ScriptedReading>();
    FakeViewer viewer;
    std::unique_ptr<GraphicsClass> renderer;
};

web::json::value Parse(const char* text) { return web::json::value::parse(text); }

}  // namespace

// A word's "start" and "end" are character offsets; numbers that cannot be one (negative, beyond
// int64, a huge double) count as missing instead of turning into some other offset.
TEST(RecognisedText, OffsetsThatCannotBeOffsetsCountAsMissing) {
    const std::pair<const char*, std::int64_t> cases[] = {
        {"7", 7}, {"12.7", 12}, {"9223372036854775807", INT64_MAX},
        {"1e300", 0}, {"-1e300", 0}, {"-5", 0}, {"18446744073709551615", 0}, {"9.3e18", 0},
    };
    for (const auto& [number, offset] : cases) {
        SCOPED_TRACE(number);
        const std::string json = std::string(R"({"text":"x","lines":[{"text":"x","words":[{"text":"x","start":)") +
                                 number + R"(,"end":)" + number + "}]}]}";
        const auto text = RecognisedTextFromJson(web::json::value::parse(json));
        ASSERT_TRUE(text);
        ASSERT_EQ(text->lines.size(), 1u);
        ASSERT_EQ(text->lines[0].words.size(), 1u);
        EXPECT_EQ(text->lines[0].words[0].start, offset);
        EXPECT_EQ(text->lines[0].words[0].end, offset);
    }
}

TEST_F(TextReading, RecognitionOutcomes) {
    struct Case {
        const char* name;
        web::json::value result;
        int state;
        bool announcesNothingFound;
    };
    const Case cases[] = {
        {"no result", web::json::value::null(), READING_IDLE, true},
        {"not an object", Parse(R"([1, 2])"), READING_IDLE, true},
        {"no text", Parse(R"({"lines": []})"), READING_IDLE, true},
        {"empty text", Parse(R"({"text": "", "lines": [{"text": "x"}]})"), READING_IDLE, true},
        {"text not a string", Parse(R"({"text": 5})"), READING_IDLE, true},
        {"text without lines", Parse(R"({"text": "x"})"), READING_READY, false},
        {"lines of words", ResultOfLines({L"alpha beta"}), READING_READY, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer->StopReading();
        const int changes = viewer.readingChanges;
        renderer->ChangeView([](CameraView& v) { v.quad.zoom = ZoomOfLevel(7); });
        Recognise(c.result);
        EXPECT_EQ(Pos().state, c.state);
        EXPECT_EQ(viewer.readingChanges, changes + 1);
        EXPECT_EQ(LastStatus() == L"인식결과없음", c.announcesNothingFound);
        EXPECT_EQ(Pos().readingZoomLevel, c.state == READING_READY ? 7 : -1);
    }
    // Only a recognition that was asked for counts, and only with bytes.
    renderer->StopReading();
    const int changes = viewer.readingChanges;
    renderer->OnFrameEncoded(kPng, sizeof kPng);
    renderer->SetReadingState(READING_RECOGNISING);
    renderer->OnFrameEncoded(kPng, 0);
    EXPECT_EQ(viewer.readingChanges, changes);
    EXPECT_EQ(Pos().state, READING_RECOGNISING);
}

TEST_F(TextReading, PlayReadsLineByLineAndTheViewFollowsTheHeardWord) {
    RecogniseLines({L"alpha beta gamma", L"delta epsilon"});
    renderer->Play();
    EXPECT_EQ(LastStatus(), L"재생");
    ASSERT_EQ(reading->Lines(), std::vector<std::wstring>{L"alpha beta gamma"});

    // "beta": x 60-100 of 400, y 0-20 of 200.
    ASSERT_TRUE(reading->FireRange(6, 10));
    EXPECT_EQ(Pos().wordIndex, 1);
    CameraView v = renderer->View();
    EXPECT_TRUE(v.panAnimating);
    EXPECT_NEAR(v.panTargetX, 0.3f, 1e-6);
    EXPECT_NEAR(v.panTargetY, -0.45f, 1e-6);
    ASSERT_TRUE(pacer->Run(21));
    v = renderer->View();
    EXPECT_NEAR(v.panX, 0.3f, 1e-5);
    EXPECT_NEAR(v.panY, -0.45f, 1e-5);

    ASSERT_TRUE(reading->FireRange(11, 16));  // gamma, the last word
    ASSERT_TRUE(reading->FireEnd());
    ASSERT_EQ(reading->Lines().size(), 2u);
    EXPECT_EQ(reading->Lines()[1], L"delta epsilon");
    EXPECT_EQ(Pos().lineIndex, 1);
    EXPECT_EQ(Pos().wordIndex, 0);

    ASSERT_TRUE(reading->FireRange(6, 13));
    const int changes = viewer.readingChanges;
    ASSERT_TRUE(reading->FireEnd());
    EXPECT_EQ(Pos().state, READING_PAUSED) << "the last line ended";
    EXPECT_EQ(viewer.readingChanges, changes + 1);

    // Play again reads the last line from its current word; heard ranges count from there.
    renderer->Play();
    ASSERT_EQ(reading->Lines().size(), 3u);
    EXPECT_EQ(reading->Lines()[2], L"epsilon");
    EXPECT_EQ(Pos().readOffset, 6);
    renderer->MoveReadingPosition(2);  // delta: the next heard range must move the word back
    ASSERT_TRUE(reading->FireRange(0, 7));
    EXPECT_EQ(Pos().wordIndex, 1);
}

// The end of a line starts the next one on the engine's notifier thread; the audio thread reports
// the next line's words at once, while that end callback is still running. The view follows them,
// and neither thread waits for the other.
TEST_F(TextReading, WordsHeardWhileTheLineBeforeIsEndingAreFollowed) {
    RecogniseLines({L"alpha beta", L"gamma delta"});
    std::atomic<bool> delivered{false};
    reading->whenGiven = [&](const std::wstring& text, const SpeechRangeCallback& range) {
        if (text != L"gamma delta" || !range) return;
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> returned = done->get_future();
        std::thread([range, done] {
            range(paRange{6, 11});  // delta
            done->set_value();
        }).detach();
        delivered = returned.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    };
    renderer->Play();
    ASSERT_TRUE(reading->FireRange(6, 10));  // beta, the last word
    ASSERT_TRUE(reading->FireEnd());
    ASSERT_TRUE(delivered) << "the word callback waited for the end callback";
    ASSERT_EQ(reading->Lines().size(), 2u);
    EXPECT_EQ(Pos().lineIndex, 1);
    EXPECT_EQ(Pos().wordIndex, 1) << "delta followed";
    // "delta": x 60-110 of 400, y 20-40 of 200.
    EXPECT_NEAR(renderer->View().panTargetX, 0.2875f, 1e-6);
    EXPECT_NEAR(renderer->View().panTargetY, -0.35f, 1e-6);
}

TEST_F(TextReading, ALineEndsOnlyWhenAllItsTextWasHeard) {
    // 62 characters: the engine speaks it in two chunks and its audio can run out between them.
    const std::wstring longLine = L"one two three four five six seven eight nine ten eleven twelve";
    RecogniseLines({longLine, L"next line"});
    renderer->Play();
    ASSERT_EQ(reading->Lines().size(), 1u);

    ASSERT_TRUE(reading->FireEnd());  // the run-out of what was said before the line
    ASSERT_TRUE(reading->FireRange(0, 3));
    ASSERT_TRUE(reading->FireRange(40, 44));
    ASSERT_TRUE(reading->FireEnd());  // between the two chunks
    EXPECT_EQ(reading->Lines().size(), 1u);
    EXPECT_EQ(Pos().lineIndex, 0);

    ASSERT_TRUE(reading->FireRange(56, 62));  // twelve
    ASSERT_TRUE(reading->FireEnd());
    ASSERT_EQ(reading->Lines().size(), 2u);
    EXPECT_EQ(reading->Lines()[1], L"next line");

    // A line of blanks gives the engine nothing to say: it is passed over, not waited for.
    renderer->StopReading();
    RecogniseLines({L"first", L"   ", L"third"});
    renderer->Play();
    ASSERT_TRUE(reading->FireRange(0, 5));
    ASSERT_TRUE(reading->FireEnd());
    ASSERT_EQ(reading->Lines().size(), 4u);
    EXPECT_EQ(reading->Lines()[3], L"third");
    EXPECT_EQ(Pos().lineIndex, 2);
}

TEST_F(TextReading, ALineThatGivesNoSoundEndsAsAHeardLineDoes) {
    // Thirty dots between blanks: two chunks for the engine, neither with anything to say.
    std::wstring dots = L".";
    for (int i = 1; i < 30; ++i) dots += L" .";
    struct Case {
        const char* name;
        std::vector<std::wstring> lines;
        int silent;  // the line whose every chunk ends without sound
        int chunks;
    };
    const Case cases[] = {
        {"first line", {L"...", L"next"}, 0, 1},
        {"between heard lines", {L"alpha", L"- ; -", L"omega"}, 1, 1},
        {"last line", {L"alpha", L"!?"}, 1, 1},
        {"two chunks", {L"alpha", dots, L"omega"}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer->StopReading();
        RecogniseLines(c.lines);
        renderer->Play();
        for (int i = 0; i < c.silent; ++i) {
            const auto length = static_cast<std::int64_t>(c.lines[i].size());
            ASSERT_TRUE(reading->FireRange(0, length));
            ASSERT_TRUE(reading->FireEnd());
        }
        const std::size_t spoken = reading->Lines().size();
        ASSERT_EQ(reading->Lines().back(), c.lines[c.silent]);
        // Every chunk but the last has ended: the line still plays.
        for (int i = 1; i < c.chunks; ++i) ASSERT_TRUE(reading->FireEnd());
        EXPECT_EQ(Pos().lineIndex, c.silent);
        EXPECT_EQ(Pos().state, READING_PLAYING);
        EXPECT_EQ(reading->Lines().size(), spoken);

        const int changes = viewer.readingChanges;
        ASSERT_TRUE(reading->FireEnd());
        if (c.silent + 1 < static_cast<int>(c.lines.size())) {
            EXPECT_EQ(Pos().state, READING_PLAYING);
            EXPECT_EQ(Pos().lineIndex, c.silent + 1);
            ASSERT_EQ(reading->Lines().size(), spoken + 1);
            EXPECT_EQ(reading->Lines().back(), c.lines[c.silent + 1]);
            // The next line is heard as usual and ends the reading.
            ASSERT_TRUE(reading->FireRange(0, static_cast<std::int64_t>(c.lines[c.silent + 1].size())));
            ASSERT_TRUE(reading->FireEnd());
        }
        EXPECT_EQ(Pos().state, READING_PAUSED) << "the reading ended";
        EXPECT_EQ(viewer.readingChanges, changes + 1);
    }
}

TEST_F(TextReading, StepsThroughLinesAndWords) {
    struct Case {
        int line, word, step;
        int toLine, toWord;
        std::int64_t toOffset;
    };
    // Lines "a b c", "d e", "f".
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0},  // previous line on the first stays
        {2, 0, 1, 2, 0, 0},  // next line on the last stays
        {1, 1, 1, 2, 0, 0},  // a line step resets the word
        {1, 1, 0, 0, 0, 0},
        {1, 0, 2, 0, 2, 4},  // previous word from a line's first: the previous line's last
        {0, 2, 2, 0, 1, 2},
        {0, 0, 2, 0, 0, 0},  // nothing before the first word
        {0, 1, 3, 0, 2, 4},
        {0, 2, 3, 1, 0, 0},  // next word from a line's last: the next line's first
        {2, 0, 3, 2, 0, 0},  // the last word of the last line stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.line << "," << c.word << " step " << c.step);
        renderer->StopReading();
        RecogniseLines({L"a b c", L"d e", L"f"});
        GoTo(c.line, c.word);
        renderer->MoveReadingPosition(c.step);
        EXPECT_EQ(Pos().lineIndex, c.toLine);
        EXPECT_EQ(Pos().wordIndex, c.toWord);
        EXPECT_EQ(Pos().readOffset, c.toOffset);
    }
    // Without lines every reading operation does nothing.
    renderer->StopReading();
    Recognise(Parse(R"({"text": "x"})"));
    renderer->MoveReadingPosition(1);
    renderer->Play();
    EXPECT_EQ(Pos().lineIndex, 0);
    EXPECT_EQ(reading->Lines().size(), 0u);
}

TEST_F(TextReading, AnotherSpeakerPausesTheReadingAndOldCallbacksDoNothing) {
    RecogniseLines({L"alpha beta", L"gamma"});
    renderer->Play();
    const ScriptedReading::Callbacks first = reading->Current();

    // A status spoken by the window stops speech, not silently.
    reading->StopSpeech(false);
    EXPECT_EQ(Pos().state, READING_PAUSED);
    EXPECT_EQ(LastStatus(), L"일시정지");

    // The paused line's callbacks, arriving late, change nothing.
    first.range(paRange{6, 10});
    first.end();
    first.stop();
    EXPECT_EQ(Pos().wordIndex, 0);
    EXPECT_EQ(Pos().lineIndex, 0);
    EXPECT_EQ(reading->Lines().size(), 1u);

    // A silent stop (a reading key) followed by the next line: the old line's end is ignored.
    renderer->Play();
    const ScriptedReading::Callbacks second = reading->Current();
    reading->StopSpeech(true);
    renderer->MoveReadingPosition(1);
    renderer->ReadCurrentLine();
    ASSERT_EQ(reading->Lines().size(), 3u);
    second.range(paRange{6, 10});
    second.end();
    EXPECT_EQ(Pos().state, READING_PLAYING);
    EXPECT_EQ(Pos().lineIndex, 1);
    EXPECT_EQ(reading->Lines().size(), 3u);

    // Stop: result dropped, speech stopped, live view announced.
    renderer->StopReading();
    EXPECT_EQ(Pos().state, READING_IDLE);
    EXPECT_FALSE(Pos().hasRecognition);
    EXPECT_EQ(LastStatus(), L"확대모드");
    viewer.frozen = true;
    RecogniseLines({L"x"});
    renderer->StopReading();
    EXPECT_EQ(LastStatus(), L"화면정지");
}

TEST_F(TextReading, AWordWithinReachOfTheViewDoesNotMoveThatAxis) {
    RecogniseLines({L"alpha beta"});  // alpha: centre (25, 10) of 400 x 200 -> (0.4375, -0.45)
    renderer->ChangeView([](CameraView& v) {
        v.panX = 0.43f;
        v.panY = 0.0f;
    });
    renderer->FollowCurrentWord();
    ASSERT_TRUE(pacer->Run(21));
    CameraView v = renderer->View();
    EXPECT_FLOAT_EQ(v.panX, 0.43f);
    EXPECT_NEAR(v.panY, -0.45f, 1e-5);

    // SpeakCurrentWord moves and speaks the word alone, without callbacks.
    renderer->MoveReadingPosition(3);
    renderer->SpeakCurrentWord();
    ASSERT_FALSE(reading->Spoken().empty());
    EXPECT_EQ(reading->Spoken().back(), L"beta");
    EXPECT_TRUE(reading->Lines().empty());
}

TEST_F(TextReading, CallbacksAfterShutdownNeverReachTheRenderer) {
    RecogniseLines({L"alpha beta", L"gamma"});
    renderer->Play();
    const ScriptedReading::Callbacks held = reading->Current();
    renderer->viewer = nullptr;
    renderer->Shutdown();
    EXPECT_FALSE(reading->Stops().empty()) << "shutting down stops the reading's speech";
    EXPECT_EQ(Pos().state, READING_IDLE);
    renderer.reset();

    held.range(paRange{0, 5});
    held.range(paRange{6, 10});
    held.end();
    held.stop();
    EXPECT_EQ(reading->Lines().size(), 1u);
}

// Shut-down while the engine's threads keep firing the callbacks of the line being read.
TEST_F(TextReading, ShutdownWhileCallbacksRun) {
    std::vector<std::wstring> lines(50, L"word after word");
    RecogniseLines(lines);
    renderer->Play();
    std::atomic<bool> stop{false};
    auto fire = [&](bool ends) {
        return std::async(std::launch::async, [&, ends] {
            while (!stop) {
                const ScriptedReading::Callbacks c = reading->Current();
                if (c.range) c.range(paRange{10, 15});
                if (ends && c.end) c.end();
                std::this_thread::yield();
            }
        });
    };
    auto audio = fire(false);
    auto notifier = fire(true);
    ASSERT_TRUE(reading->WaitForLines(3));
    renderer->viewer = nullptr;
    renderer->Shutdown();
    renderer.reset();
    stop = true;
    EXPECT_EQ(audio.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(notifier.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// The GUI thread's commands against the audio and notifier threads' callbacks: no race, no
// deadlock, and the position always stays inside the text.
TEST_F(TextReading, CommandsAndCallbacksFromSeveralThreads) {
    std::vector<std::wstring> lines(30, L"one two three");
    RecogniseLines(lines);
    renderer->Play();
    std::atomic<bool> stop{false};
    auto audio = std::async(std::launch::async, [&] {
        for (int i = 0; !stop; ++i) reading->FireRange((i % 3) * 4, (i % 3) * 4 + 3);
    });
    auto notifier = std::async(std::launch::async, [&] {
        while (!stop) {
            reading->FireRange(8, 13);
            reading->FireEnd();
        }
    });
    auto statuses = std::async(std::launch::async, [&] {
        for (int i = 0; i < 200 && !stop; ++i) reading->StopSpeech(false);  // a status spoken
    });
    for (int i = 0; i < 300; ++i) {
        switch (i % 6) {
        case 0: renderer->Play(); break;
        case 1: renderer->MoveReadingPosition(i % 4); break;
        case 2: renderer->ReadCurrentLine(); break;
        case 3: renderer->Pause(); break;
        case 4: renderer->SpeakCurrentWord(); break;
        default: renderer->FollowCurrentWord(); break;
        }
        const auto p = Pos();
        ASSERT_GE(p.lineIndex, 0);
        ASSERT_LT(p.lineIndex, 30);
        ASSERT_LT(p.wordIndex, 3);
    }
    renderer->StopReading();
    stop = true;
    EXPECT_EQ(audio.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(notifier.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(statuses.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(Pos().state, READING_IDLE);
}

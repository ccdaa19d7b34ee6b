// The audio queue behind the output stream: which bytes of the synthesiser's stream are played, when
// a word's range is reported, and how chunks are retired.
#include <gtest/gtest.h>

#include <cpprest/json.h>

#include <cstring>
#include <vector>

#include "reader/speech/SpeechAudioQueue.h"

namespace {

// A synthesised stream whose every 16-bit sample holds its own index, so a played sample tells
// where in the stream it came from.
std::vector<int16_t> Stream(size_t bytes) {
    std::vector<int16_t> samples((bytes + 1) / 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i);
    return samples;
}

web::json::value Marks(std::initializer_list<std::pair<const char*, web::json::value>> marks) {
    web::json::value array = web::json::value::array();
    size_t i = 0;
    for (const auto& [name, time] : marks) {
        web::json::value mark;
        mark["name"] = web::json::value::string(name);
        mark["time"] = time;
        array[i++] = mark;
    }
    return array;
}

// The library's time value of a point `seconds` after the stream's header.
double LibraryTime(double seconds) { return seconds * 1e7 / 256; }

TEST(SpeechAudioQueue, TooShortAudioIsNotQueued) {
    SpeechAudioQueue queue;
    auto stream = Stream(4000);
    EXPECT_FALSE(queue.Append(3583, stream.data(), web::json::value::null()));
    EXPECT_FALSE(queue.Append(0, nullptr, web::json::value::number(0)));
    EXPECT_TRUE(queue.Empty());
    EXPECT_TRUE(queue.Append(3584, stream.data(), web::json::value::null()));
    EXPECT_EQ(queue.Size(), 1u);
}

TEST(SpeechAudioQueue, PlaysTheStreamWithoutItsLeadAndTailFramedBySilence) {
    SpeechAudioQueue queue;
    auto stream = Stream(3584);
    ASSERT_TRUE(queue.Append(3584, stream.data(), web::json::value::null()));

    // 3584 + 512 bytes to play: one sample of silence, stream bytes 2048..3071, then silence.
    std::vector<int16_t> out(3000, 0x5555);
    auto result = queue.Fill(out.data(), out.size());
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(out[0], 0);
    for (size_t i = 0; i < 512; ++i) ASSERT_EQ(out[1 + i], static_cast<int16_t>(1024 + i)) << i;
    for (size_t i = 513; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;  // 1535 silent samples, then unfilled

    // The next call retires the played chunk and plays nothing; the one after finds the queue empty.
    std::fill(out.begin(), out.end(), 0x5555);
    result = queue.Fill(out.data(), 64);
    EXPECT_FALSE(result.complete);
    EXPECT_TRUE(queue.Empty());
    for (size_t i = 0; i < 64; ++i) ASSERT_EQ(out[i], 0);
    EXPECT_TRUE(queue.Fill(out.data(), 64).complete);
}

TEST(SpeechAudioQueue, AnOddByteCountRetiresTheChunkWhenNoWholeSampleIsLeft) {
    SpeechAudioQueue queue;
    auto stream = Stream(3585);
    ASSERT_TRUE(queue.Append(3585, stream.data(), web::json::value::null()));
    // 4097 bytes to play: 2048 whole samples and half a one, which is never played.
    std::vector<int16_t> out(4096, 0x5555);
    EXPECT_FALSE(queue.Fill(out.data(), out.size()).complete);
    EXPECT_EQ(out[1], 1024);
    EXPECT_FALSE(queue.Fill(out.data(), out.size()).complete);  // retires the chunk
    EXPECT_TRUE(queue.Empty());
    EXPECT_TRUE(queue.Fill(out.data(), out.size()).complete);
}

TEST(SpeechAudioQueue, ChunksPlayInOrderAcrossBuffers) {
    SpeechAudioQueue queue;
    auto first = Stream(5000);
    auto second = Stream(6000);
    for (auto& s : second) s = static_cast<int16_t>(-s);
    ASSERT_TRUE(queue.Append(5000, first.data(), web::json::value::null()));
    ASSERT_TRUE(queue.Append(6000, second.data(), web::json::value::null()));

    std::vector<int16_t> played;
    int16_t buffer[37];
    for (int calls = 0; calls < 1000; ++calls) {
        auto result = queue.Fill(buffer, 37);
        if (result.complete) break;
        played.insert(played.end(), buffer, buffer + 37);
    }
    // Each chunk: (byteCount + 512) / 2 samples, the copied audio starting at the second.
    std::vector<int16_t> expected;
    auto append = [&](const std::vector<int16_t>& stream, size_t bytes) {
        std::vector<int16_t> chunk((bytes + 512) / 2, 0);
        std::memcpy(reinterpret_cast<char*>(chunk.data()) + 2, reinterpret_cast<const char*>(stream.data()) + 2048,
                    bytes - 2560);
        expected.insert(expected.end(), chunk.begin(), chunk.end());
    };
    append(first, 5000);
    append(second, 6000);
    std::vector<int16_t> nonSilentPlayed, nonSilentExpected;
    for (int16_t s : played) if (s != 0) nonSilentPlayed.push_back(s);
    for (int16_t s : expected) if (s != 0) nonSilentExpected.push_back(s);
    EXPECT_EQ(nonSilentPlayed, nonSilentExpected);
    EXPECT_GE(played.size(), expected.size());
}

TEST(SpeechAudioQueue, AWordIsReportedWhenItsSampleIsPlayed) {
    SpeechAudioQueue queue;
    auto stream = Stream(64000);
    // A word one second into the stream: stream byte 44 + 32000, that is byte 29998 of the buffer
    // (which starts two bytes before stream byte 2048).
    ASSERT_TRUE(queue.Append(64000, stream.data(), Marks({{"3:9", web::json::value::number(LibraryTime(1.0))}})));
    std::vector<int16_t> out(14999);
    EXPECT_FALSE(queue.Fill(out.data(), out.size()).range);  // up to byte 29998: not yet
    auto result = queue.Fill(out.data(), 1);
    ASSERT_TRUE(result.range);
    EXPECT_EQ(result.range->start, 3);
    EXPECT_EQ(result.range->end, 9);
    EXPECT_FALSE(queue.Fill(out.data(), out.size()).range);  // once only
}

TEST(SpeechAudioQueue, OnlyTheLastWordReachedInABufferIsReported) {
    SpeechAudioQueue queue;
    auto stream = Stream(64000);
    ASSERT_TRUE(queue.Append(64000, stream.data(),
                             Marks({{"0:5", web::json::value::number(0)},
                                    {"6:11", web::json::value::number(LibraryTime(0.1))},
                                    {"12:20", web::json::value::number(LibraryTime(0.2))},
                                    {"21:30", web::json::value::number(LibraryTime(1.5))}})));
    int16_t out[160];
    // The first buffer reaches the word at the very start (time 0).
    auto result = queue.Fill(out, 160);
    ASSERT_TRUE(result.range);
    EXPECT_EQ(result.range->start, 0);
    // A big buffer passes the next two words: the second of them is the one being heard.
    std::vector<int16_t> big(5000);
    result = queue.Fill(big.data(), big.size());
    ASSERT_TRUE(result.range);
    EXPECT_EQ(result.range->start, 12);
    EXPECT_EQ(result.range->end, 20);
    EXPECT_FALSE(queue.Fill(out, 160).range);  // the last word is not reached yet
}

TEST(SpeechAudioQueue, MarkNamesAndValues) {
    struct Case {
        const char* name;
        bool reported;
        int64_t start, end;
    } cases[] = {
        {"4:7", true, 4, 7},        {" 12:+30x", true, 12, 30}, {":7", false, 0, 0},
        {"7:", false, 0, 0},        {"47", false, 0, 0},        {"", false, 0, 0},
        {"a:b", true, 0, 0},        {"1:2:3", true, 1, 2},
    };
    for (const Case& c : cases) {
        SpeechAudioQueue queue;
        auto stream = Stream(8000);
        ASSERT_TRUE(queue.Append(8000, stream.data(), Marks({{c.name, web::json::value::number(1)}})));
        int16_t out[256];
        auto result = queue.Fill(out, 256);
        EXPECT_EQ(result.range.has_value(), c.reported) << c.name;
        if (c.reported && result.range) {
            EXPECT_EQ(result.range->start, c.start) << c.name;
            EXPECT_EQ(result.range->end, c.end) << c.name;
        }
    }
}

TEST(SpeechAudioQueue, MarksOfOtherShapesAreSkipped) {
    web::json::value marks = web::json::value::array();
    marks[0] = web::json::value::string("not an object");
    marks[1]["name"] = web::json::value::string("1:2");  // no time
    marks[2]["time"] = web::json::value::number(1);      // no name
    marks[3]["name"] = web::json::value::number(5);
    marks[3]["time"] = web::json::value::number(1);
    marks[4]["name"] = web::json::value::string("8:9");
    marks[4]["time"] = web::json::value::number(int64_t(2));  // integer time
    SpeechAudioQueue queue;
    auto stream = Stream(8000);
    ASSERT_TRUE(queue.Append(8000, stream.data(), marks));
    int16_t out[256];
    auto result = queue.Fill(out, 256);
    ASSERT_TRUE(result.range);
    EXPECT_EQ(result.range->start, 8);

    SpeechAudioQueue withoutMarks;
    ASSERT_TRUE(withoutMarks.Append(8000, stream.data(), web::json::value::object()));
    EXPECT_FALSE(withoutMarks.Fill(out, 256).range);
}

}  // namespace

// The speech engine's queue of synthesised audio: turns the synthesiser's output for one markup chunk
// into a playable chunk with its word marks, and fills the output stream's buffers from the queue,
// telling which word has just been reached.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reader/speech/SpeechCallbacks.h"

namespace web { namespace json { class value; } }

// The output format: 16000 frames a second, one channel, signed 16-bit samples.
constexpr int kSpeechSampleRate = 16000;
constexpr int kSpeechBytesPerSecond = kSpeechSampleRate * 2;

// The synthesiser's stream is a WAV file: this header comes before the first sample, from which the
// mark times count.
constexpr uint64_t kSpeechStreamHeaderBytes = 44;
// Audio shorter than this is not played (the chunk ends at once).
constexpr uint64_t kSpeechMinAudioBytes = 3584;
// The synthesiser's stream is played from this byte on ...
constexpr uint64_t kSpeechSkippedLeadBytes = 2048;
// ... up to this many bytes before its end.
constexpr uint64_t kSpeechSkippedTailBytes = 512;
// Where the copied audio starts in a chunk's buffer (the silence before it).
constexpr uint64_t kSpeechLeadSilenceBytes = 2;

struct SpeechMark {
    std::string name;     // "start:end", as written in the markup
    double time = 0;      // the library's value: the marker time in 100 ns ticks / 256
    double position = 0;  // where the mark falls in the chunk's buffer, in bytes
};

struct AudioChunk {
    std::vector<int16_t> samples;  // zero-filled; the copied audio sits at byte kSpeechLeadSilenceBytes
    uint64_t totalBytes = 0;       // bytes to play
    uint64_t samplePosition = 0;   // next sample to play
    uint64_t bytesPlayed = 0;      // always 2 x samplePosition
    std::deque<SpeechMark> marks;  // in the order the library reported them
};

// Where a mark with the library's time value falls in the synthesiser's stream (header included), in
// bytes of 16 kHz 16-bit mono audio.
double SpeechMarkStreamBytes(double libraryTime);

// Parses a mark name "start:end" (decimal integers; leading blanks and a sign allowed, anything after
// the digits ignored). No range when the colon is missing, first or last.
std::optional<paRange> ParseSpeechMarkName(const std::string& name);

class SpeechAudioQueue {
public:
    // Builds a chunk from the synthesiser's output and appends it. False when the audio is too short
    // to play or the buffer cannot be allocated (nothing is queued then).
    bool Append(uint64_t byteCount, const void* audio, const web::json::value& marks);

    struct FillResult {
        bool complete = false;          // the queue is empty: the stream can finish
        std::optional<paRange> range;   // the word reached in this buffer, when one was
    };
    // Fills one output buffer of `frames` samples from the front chunk. A chunk that is fully played
    // is retired by the next call, which plays nothing. The part of the buffer not played is silence.
    // Never allocates.
    FillResult Fill(int16_t* out, unsigned long frames);

    bool Empty() const { return chunks_.empty(); }
    size_t Size() const { return chunks_.size(); }
    void Clear() { chunks_.clear(); }

private:
    std::deque<std::unique_ptr<AudioChunk>> chunks_;
};

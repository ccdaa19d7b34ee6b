#include "reader/speech/SpeechAudioQueue.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <cpprest/json.h>

double SpeechMarkStreamBytes(double libraryTime) {
    // The library reports marker times in 100 ns ticks divided by 256. Played at 16 kHz, one second
    // of the stream is kSpeechBytesPerSecond bytes; the ticks must be turned into seconds first, not
    // compared with bytes as they are (that would put every word a fifth too late).
    const double seconds = libraryTime * 256.0 / 1e7;
    return double(kSpeechStreamHeaderBytes) + seconds * kSpeechBytesPerSecond;
}

std::optional<paRange> ParseSpeechMarkName(const std::string& name) {
    const size_t colon = name.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == name.size()) return std::nullopt;
    const std::string before = name.substr(0, colon);
    const std::string after = name.substr(colon + 1);
    paRange range;
    range.start = std::strtoll(before.c_str(), nullptr, 10);
    range.end = std::strtoll(after.c_str(), nullptr, 10);
    return range;
}

bool SpeechAudioQueue::Append(uint64_t byteCount, const void* audio, const web::json::value& marks) {
    if (byteCount < kSpeechMinAudioBytes || audio == nullptr) return false;
    std::unique_ptr<AudioChunk> chunk;
    try {
        chunk = std::make_unique<AudioChunk>();
        const uint64_t bufferBytes = byteCount + 1024;
        chunk->samples.assign((bufferBytes + 1) / 2, 0);
        const uint64_t copied = byteCount - kSpeechSkippedLeadBytes - kSpeechSkippedTailBytes;
        std::memcpy(reinterpret_cast<char*>(chunk->samples.data()) + kSpeechLeadSilenceBytes,
                    static_cast<const char*>(audio) + kSpeechSkippedLeadBytes, copied);
        chunk->totalBytes = byteCount + 512;

        if (marks.is_array()) {
            for (const auto& element : marks.as_array()) {
                if (!element.is_object() || !element.has_field("name") || !element.has_field("time")) continue;
                const auto& name = element.at("name");
                const auto& time = element.at("time");
                if (!name.is_string() || !time.is_number()) continue;
                SpeechMark mark;
                mark.name = name.as_string();
                mark.time = time.as_double();
                // The buffer starts kSpeechLeadSilenceBytes before the stream byte kSpeechSkippedLeadBytes.
                mark.position = SpeechMarkStreamBytes(mark.time) - double(kSpeechSkippedLeadBytes) +
                                double(kSpeechLeadSilenceBytes);
                chunk->marks.push_back(std::move(mark));
            }
        }
        chunks_.push_back(std::move(chunk));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

SpeechAudioQueue::FillResult SpeechAudioQueue::Fill(int16_t* out, unsigned long frames) {
    FillResult result;
    unsigned long written = 0;
    if (chunks_.empty()) {
        result.complete = true;
    } else {
        AudioChunk& c = *chunks_.front();
        // A chunk is done when no whole sample is left: an odd byte count leaves half a one, which
        // can never be played.
        if (!c.samples.empty() && c.totalBytes - c.bytesPlayed >= sizeof(int16_t)) {
            const uint64_t left = (c.totalBytes - c.bytesPlayed) / 2;
            const unsigned long n = static_cast<unsigned long>(std::min<uint64_t>(frames, left));
            std::memcpy(out, c.samples.data() + c.samplePosition, n * sizeof(int16_t));
            written = n;
            c.samplePosition += n;
            c.bytesPlayed += 2 * uint64_t(n);

            // Every mark reached in this buffer is consumed; the word of the last one is being heard.
            bool reached = false;
            std::string name;
            while (!c.marks.empty() && c.marks.front().position < double(c.bytesPlayed)) {
                name.swap(c.marks.front().name);
                reached = true;
                c.marks.pop_front();
            }
            if (reached && !name.empty()) result.range = ParseSpeechMarkName(name);
        } else {
            chunks_.pop_front();
        }
    }
    if (written < frames) std::memset(out + written, 0, (frames - written) * sizeof(int16_t));
    return result;
}

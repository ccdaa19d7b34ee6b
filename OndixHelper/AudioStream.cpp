/*
 * Prepares mono 16-bit speech samples for playback as a WAV stream and tells when a given sample
 * is heard in it. Resample brings the samples to another rate, and BuildWavStream puts a header
 * and silence around them. BuildWavStream neither converts nor checks the rate, so samples must
 * already be at kStreamSampleRate. StreamTicks accounts for the same leading silence, which keeps
 * its times in step with the stream.
 */
#include "OndixHelper/AudioStream.h"

#include <soxr.h>

#include <cmath>
#include <cstring>

namespace ondixhelper {

namespace {

// Overwrites four bytes of a buffer already long enough, lowest byte first: 16 becomes 10 00 00 00
// in hexadecimal.
void PutU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutU16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

std::optional<std::vector<std::int16_t>> Resample(const std::vector<std::int16_t>& samples, int fromRate, int toRate) {
    if (fromRate == toRate) return samples;
    if (fromRate <= 0 || toRate <= 0) return std::nullopt;
    // Computed in floating point, so the product cannot overflow an integer: 441 samples from
    // 44100 to 16000 give 160.
    const auto outCount = static_cast<std::size_t>(
        std::llround(static_cast<double>(samples.size()) * toRate / fromRate));
    std::vector<std::int16_t> out(outCount);
    // One sample from 48000 to 8000 rounds to 0, which yields an empty result rather than a
    // failure.
    if (samples.empty() || outCount == 0) return out;
    soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    size_t done = 0;
    soxr_error_t error = soxr_oneshot(fromRate, toRate, 1, samples.data(), samples.size(), nullptr,
                                      out.data(), out.size(), &done, &io, &quality, nullptr);
    if (error) return std::nullopt;
    // The resampler may deliver fewer samples than estimated; the unused end is cut off.
    out.resize(done);
    return out;
}

std::vector<std::uint8_t> BuildWavStream(const std::vector<std::int16_t>& samples) {
    const std::size_t frames = kLeadInSamples + samples.size() + kTailSamples;
    const std::size_t dataBytes = frames * 2;
    // Zero filling already makes the silence before and after the samples.
    std::vector<std::uint8_t> out(kWavHeaderBytes + dataBytes, 0);
    std::memcpy(&out[0], "RIFF", 4);
    // This size leaves out the first 8 of the 44 header bytes, hence 36.
    PutU32(out, 4, static_cast<std::uint32_t>(36 + dataBytes));
    std::memcpy(&out[8], "WAVEfmt ", 8);
    PutU32(out, 16, 16);                              // format chunk size
    PutU16(out, 20, 1);                               // PCM
    PutU16(out, 22, 1);                               // one channel
    PutU32(out, 24, kStreamSampleRate);
    PutU32(out, 28, kStreamSampleRate * 2);           // bytes per second
    PutU16(out, 32, 2);                               // bytes per frame
    PutU16(out, 34, 16);                              // bits per sample
    std::memcpy(&out[36], "data", 4);
    PutU32(out, 40, static_cast<std::uint32_t>(dataBytes));
    std::uint8_t* at = &out[kWavHeaderBytes + kLeadInSamples * 2];
    // The cast to unsigned comes before the shift: -2 is FFFE and is stored as FE FF.
    for (std::int16_t s : samples) {  // little-endian whatever the host
        *at++ = static_cast<std::uint8_t>(static_cast<std::uint16_t>(s));
        *at++ = static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8);
    }
    return out;
}

std::int64_t StreamTicks(std::int64_t sample, int sampleRate) {
    constexpr double kTicksPerSecond = 10'000'000.0;
    // The silence is counted at the stream's rate, the sample at its own. Sample 11025 at 22050
    // lies 0.5 s, or 5,000,000 ticks, after the silence; a rate of 0 or less gives the end of the
    // silence.
    const double seconds = static_cast<double>(kLeadInSamples) / kStreamSampleRate +
                           (sampleRate > 0 ? static_cast<double>(sample) / sampleRate : 0.0);
    return std::llround(seconds * kTicksPerSecond);
}

}  // namespace ondixhelper

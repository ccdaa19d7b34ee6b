// The audio stream handed to the speech callback: WAV, 16000 Hz, mono, signed 16-bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ondixhelper {

inline constexpr int kStreamSampleRate = 16000;
inline constexpr std::size_t kWavHeaderBytes = 44;
// Silence after the header, so that the stream's first 2048 bytes carry no speech (the player
// skips them) and its last 512 bytes neither.
inline constexpr std::size_t kLeadInSamples = (2048 - kWavHeaderBytes) / 2;
inline constexpr std::size_t kTailSamples = 512 / 2;

// Mono 16-bit samples converted from one rate to another; nothing when the resampler fails.
std::optional<std::vector<std::int16_t>> Resample(const std::vector<std::int16_t>& samples, int fromRate, int toRate);

// The WAV stream: header, lead-in silence, the samples (at kStreamSampleRate), tail silence.
std::vector<std::uint8_t> BuildWavStream(const std::vector<std::int16_t>& samples);

// The stream time of a sample of the synthesised audio in 100 ns units, counted from the first
// sample after the header, lead-in included.
std::int64_t StreamTicks(std::int64_t sample, int sampleRate);

// A marker's time as the speech callback reports it: 100 ns units x 0.00390625.
inline double MarkerTime(std::int64_t ticks) { return static_cast<double>(ticks) * 0.00390625; }

}  // namespace ondixhelper

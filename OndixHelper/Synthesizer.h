// The process's one espeak-ng engine, shared by every speech handle. espeak-ng keeps one engine
// per process, so every call here is serialised.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ondixhelper {

struct VoiceInfo {
    std::string name;                    // "English (America)"
    std::string id;                      // espeak-ng's identifier: "gmw/en-US"
    std::string language;                // its first language as a tag: "en-US"
    std::vector<std::string> languages;  // every language it speaks, as espeak-ng lists them
};

// What one synthesis uses besides the document.
struct VoiceSettings {
    std::string voiceId;
    int wordsPerMinute = 175;
    int pitch = 50;    // 0-100
    int volume = 100;  // 0-200, 100 normal
};

struct SpeechMarkAt {
    std::string name;
    std::int64_t sample = 0;  // position in the synthesised samples
};

struct RawSpeech {
    int sampleRate = 0;
    std::vector<std::int16_t> samples;  // mono
    std::vector<SpeechMarkAt> marks;    // in the order they were passed
};

// Starts the engine once per process; false when it cannot start (no data).
bool StartSynthesizer();

// The installed voices in espeak-ng's order, without the mbrola voices (listed though their
// voice data is missing). Empty when the engine cannot start.
std::vector<VoiceInfo> InstalledVoices();

// The voice used when none is chosen (espeak-ng's choice for American English); empty when the
// engine cannot start.
std::string DefaultVoiceId();

// Whether the voice loads.
bool VoiceLoads(const std::string& voiceId);

// Whether an installed voice speaks the tag's language.
bool LanguageSpoken(const std::string& tag);

// Synthesises an SSML document (UTF-8) starting from the given voice; nothing on failure or when
// no audio came out.
std::optional<RawSpeech> Synthesize(const std::string& document, const VoiceSettings& settings);

}  // namespace ondixhelper

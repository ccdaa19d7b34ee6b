// The speech handle behind the speech exports and what each export does with it.
#pragma once

#include "OndixHelper/OndixHelperApi.h"
#include "OndixHelper/Synthesizer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The synthesiser's own settings, kept per handle; applied to the shared engine at each Speak.
struct SynthesizerOptions {
    std::string voiceId;        // the current voice
    double speakingRate = 1.0;  // times the normal speed, 0.5 to 6
    double audioPitch = 1.0;    // 0 to 2, 1 normal
    double audioVolume = 1.0;   // 0 to 1
};

struct SpeechContext {
    SynthesizerOptions synthesizer;
    std::wstring language;   // xml:lang of the documents; empty means en-US
    std::wstring voiceName;  // display name of the chosen voice; empty: no voice element
    SpeechAudioCallback callback;
};

namespace ondixhelper {

// The synthesiser values for the callers' 0-100 settings; nothing for values it refuses.
std::optional<double> SpeakingRateFor(std::int32_t value);  // value x 0.025 + 0.5
std::optional<double> AudioPitchFor(std::int32_t value);    // value x 0.02
std::optional<double> AudioVolumeFor(std::int32_t value);   // value x 0.01

// espeak-ng's words per minute, pitch and volume for the options.
VoiceSettings ToVoiceSettings(const SynthesizerOptions& options);

// A new handle with the default voice; null when the engine cannot start.
SpeechContext* CreateSpeechContext();

// Makes the installed voice with exactly this identifier current, with its name and language;
// the default voice when there is none or it does not load.
void ChooseVoice(SpeechContext& context, const std::wstring& voiceId);

// The installed voices as [{"name", "id", "language"}]; null when there are none.
web::json::value VoicesJson();

// One synthesis of the body: the WAV stream and the marks value (array, or null without marks).
// False when it fails: the language is no tag or no voice speaks it, or the engine failed.
bool SynthesizeBody(const SpeechContext& context, const std::wstring& body,
                    std::vector<std::uint8_t>& stream, web::json::value& marks);

}  // namespace ondixhelper

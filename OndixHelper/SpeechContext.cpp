/*
 * Turns the settings and voice of a handle into one synthesis and its result into a WAV stream
 * with a marks value. The small converters map 0-100 numbers to multipliers, which SpeechContext
 * stores and ToVoiceSettings later turns into espeak-ng's units. CreateSpeechContext starts the
 * shared engine and ChooseVoice replaces voice, name and language together. SynthesizeBody then
 * builds the document, synthesises, resamples and converts mark positions.
 */
#include "OndixHelper/SpeechContext.h"

#include "OndixHelper/AudioStream.h"
#include "OndixHelper/SpeechDocument.h"
#include "platform/core/utf8.h"

#include <cmath>

namespace ondixhelper {

namespace {

constexpr double kNormalWordsPerMinute = 175.0;  // espeak-ng's normal rate
constexpr double kNormalPitch = 50.0;            // middle of espeak-ng's 0-100
constexpr double kFullVolume = 100.0;            // espeak-ng's normal volume (it goes to 200)

// Both bounds count as inside. The test is written so that NaN, for which each comparison is
// false, gives nothing.
std::optional<double> InRange(float value, double low, double high) {
    const double widened = value;
    if (!(widened >= low && widened <= high)) return std::nullopt;
    return widened;
}

const VoiceInfo* FindVoice(const std::vector<VoiceInfo>& voices, const std::string& id) {
    for (const VoiceInfo& voice : voices) {
        if (voice.id == id) return &voice;
    }
    return nullptr;
}

}  // namespace

// The accepted values are 0 to 220: 220 gives 6.0, while -1 gives 0.475 and yields nothing.
std::optional<double> SpeakingRateFor(std::int32_t value) {
    return InRange(static_cast<float>(value) * 0.025f + 0.5f, 0.5, 6.0);
}

std::optional<double> AudioPitchFor(std::int32_t value) {
    return InRange(static_cast<float>(value) * 0.02f, 0.0, 2.0);
}

std::optional<double> AudioVolumeFor(std::int32_t value) {
    return InRange(static_cast<float>(value) * 0.01f, 0.0, 1.0);
}

// Each product is rounded to the nearest whole number: a caller's rate of 50 is stored as 1.75,
// and 175 x 1.75 = 306.25 becomes 306 words per minute.
VoiceSettings ToVoiceSettings(const SynthesizerOptions& options) {
    VoiceSettings settings;
    settings.voiceId = options.voiceId;
    settings.wordsPerMinute = static_cast<int>(std::lround(kNormalWordsPerMinute * options.speakingRate));
    settings.pitch = static_cast<int>(std::lround(kNormalPitch * options.audioPitch));
    settings.volume = static_cast<int>(std::lround(kFullVolume * options.audioVolume));
    return settings;
}

// The engine starts before the allocation, so a failure leaves nothing to free. Language and voice
// name stay empty, so documents are en-US without a voice element until a voice or language is
// set.
SpeechContext* CreateSpeechContext() {
    if (!StartSynthesizer()) return nullptr;
    auto* context = new SpeechContext;
    context->synthesizer.voiceId = DefaultVoiceId();
    return context;
}

void ChooseVoice(SpeechContext& context, const std::wstring& voiceId) {
    const std::vector<VoiceInfo> voices = InstalledVoices();
    const VoiceInfo* voice = FindVoice(voices, platform::toUtf8(voiceId));
    // The pointer leads into the local list, so its strings are copied into the context below. If
    // the default voice is not listed either, the context keeps its previous voice.
    if (!voice || !VoiceLoads(voice->id)) voice = FindVoice(voices, DefaultVoiceId());
    if (!voice) return;
    context.synthesizer.voiceId = voice->id;
    context.voiceName = platform::fromUtf8(voice->name);
    context.language = platform::fromUtf8(voice->language);
}

web::json::value VoicesJson() {
    const std::vector<VoiceInfo> voices = InstalledVoices();
    if (voices.empty()) return web::json::value::null();
    web::json::value list = web::json::value::array(voices.size());
    for (std::size_t i = 0; i < voices.size(); ++i) {
        web::json::value v = web::json::value::object();
        v[U("name")] = web::json::value::string(voices[i].name);
        v[U("id")] = web::json::value::string(voices[i].id);
        v[U("language")] = web::json::value::string(voices[i].language);
        list[i] = std::move(v);
    }
    return list;
}

bool SynthesizeBody(const SpeechContext& context, const std::wstring& body,
                    std::vector<std::uint8_t>& stream, web::json::value& marks) {
    const std::string tag = SpeechLanguageTag(context.language);
    if (tag.empty() || !LanguageSpoken(tag)) return false;
    const std::string document = BuildSpeechDocument(tag, context.voiceName, body);
    std::optional<RawSpeech> speech = Synthesize(document, ToVoiceSettings(context.synthesizer));
    if (!speech) return false;
    std::optional<std::vector<std::int16_t>> samples = Resample(speech->samples, speech->sampleRate, kStreamSampleRate);
    if (!samples) return false;
    // The outputs are first written here, after the last step that can fail, so on false the
    // caller's stream and marks are unchanged.
    stream = BuildWavStream(*samples);
    marks = web::json::value::null();
    if (!speech->marks.empty()) {
        marks = web::json::value::array(speech->marks.size());
        for (std::size_t i = 0; i < speech->marks.size(); ++i) {
            web::json::value mark = web::json::value::object();
            mark[U("name")] = web::json::value::string(speech->marks[i].name);
            // Mark positions count samples before resampling, hence the engine's own rate here and
            // not kStreamSampleRate.
            mark[U("time")] = web::json::value::number(MarkerTime(StreamTicks(speech->marks[i].sample, speech->sampleRate)));
            marks[i] = std::move(mark);
        }
    }
    return true;
}

}  // namespace ondixhelper

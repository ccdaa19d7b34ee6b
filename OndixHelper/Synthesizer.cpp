/*
 * Runs the process-wide espeak-ng engine behind one mutex. The public functions take the mutex,
 * start the engine through StartLocked if needed, and then use the shared EngineState. During
 * Synthesize the state points to a local RawSpeech, which OnSynthesized fills with samples and
 * marks while espeak_Synth runs. The mutex is not recursive, so code that holds it must call
 * StartLocked and State, not the public functions.
 */
#include "OndixHelper/Synthesizer.h"

#include "OndixHelper/LanguageTag.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <cstring>
#include <mutex>

namespace ondixhelper {

namespace {

std::mutex& EngineMutex() {
    static std::mutex mutex;
    return mutex;
}

// Everything below is touched only with EngineMutex held.
struct EngineState {
    bool started = false;
    // Read once when the engine starts and not refreshed afterwards.
    std::vector<VoiceInfo> voices;
    std::string defaultVoice;
    RawSpeech* sink = nullptr;  // the synthesis in progress
    bool sinkFailed = false;    // it ran out of memory

    ~EngineState() {
        if (started) espeak_ng_Terminate();
    }
};

EngineState& State() {
    static EngineState state;
    return state;
}

// Called by espeak-ng with each piece of audio and its events; 1 stops the synthesis.
int OnSynthesized(short* samples, int count, espeak_EVENT* events) {
    EngineState& state = State();
    // Outside Synthesize there is nowhere to put audio; it is dropped and the engine carries on.
    if (!state.sink) return 0;
    try {  // no exception may cross espeak-ng's C frames
        if (samples && count > 0) state.sink->samples.insert(state.sink->samples.end(), samples, samples + count);
        for (espeak_EVENT* ev = events; ev && ev->type != espeakEVENT_LIST_TERMINATED; ++ev) {
            // The name is copied into a std::string, so the mark does not depend on the engine's
            // event memory after the callback returns.
            if (ev->type == espeakEVENT_MARK && ev->id.name) state.sink->marks.push_back({ev->id.name, ev->sample});
        }
    } catch (...) {
        state.sinkFailed = true;
        return 1;
    }
    return 0;
}

std::vector<VoiceInfo> ReadVoices() {
    std::vector<VoiceInfo> voices;
    const espeak_VOICE** list = espeak_ListVoices(nullptr);
    for (int i = 0; list && list[i]; ++i) {
        const espeak_VOICE* v = list[i];
        // The null checks come first because neither strncmp nor std::string accepts a null
        // pointer.
        if (!v->name || !v->identifier || std::strncmp(v->identifier, "mb/", 3) == 0) continue;
        VoiceInfo info;
        info.name = v->name;
        info.id = v->identifier;
        // languages: a priority byte, then a language name, repeated; an empty name ends the list.
        for (const char* p = v->languages; p && p[0] != 0 && p[1] != 0; p += std::strlen(p + 1) + 2) {
            // With a priority byte followed by "en-us", the loop advances by 5 + 2 = 7 bytes: the
            // priority, five letters and the terminating zero.
            info.languages.emplace_back(p + 1);
        }
        if (!info.languages.empty()) {
            info.language = CaseLanguageTag(info.languages.front());
            // A name that CaseLanguageTag cannot turn into a tag is kept as espeak-ng spells it.
            if (info.language.empty()) info.language = info.languages.front();
        }
        voices.push_back(std::move(info));
    }
    return voices;
}

// The caller must hold EngineMutex. After a failure started remains false, so the next call tries
// the whole start again; after a success the call returns at once.
bool StartLocked() {
    EngineState& state = State();
    if (state.started) return true;
    espeak_ng_InitializePath(nullptr);
    espeak_ng_ERROR_CONTEXT context = nullptr;
    espeak_ng_STATUS status = espeak_ng_Initialize(&context);
    if (context) espeak_ng_ClearErrorContext(&context);
    if (status != ENS_OK) return false;
    // Synchronous mode makes espeak_Synth return only after the callbacks have run, which is what
    // lets Synthesize collect into a local object.
    if (espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr) != ENS_OK) {
        espeak_ng_Terminate();
        return false;
    }
    espeak_SetSynthCallback(OnSynthesized);
    state.started = true;
    state.voices = ReadVoices();

    espeak_VOICE wanted;
    // With all other fields zero, only the language guides the choice.
    std::memset(&wanted, 0, sizeof wanted);
    wanted.languages = "en-us";
    if (espeak_SetVoiceByProperties(&wanted) == EE_OK) {
        const espeak_VOICE* current = espeak_GetCurrentVoice();
        if (current && current->identifier) state.defaultVoice = current->identifier;
    }
    // Without a match for American English the first listed voice serves; the identifier stays
    // empty only if no voice is found at all.
    if (state.defaultVoice.empty() && !state.voices.empty()) state.defaultVoice = state.voices.front().id;
    return true;
}

}  // namespace

bool StartSynthesizer() {
    std::lock_guard<std::mutex> lock(EngineMutex());
    return StartLocked();
}

std::vector<VoiceInfo> InstalledVoices() {
    std::lock_guard<std::mutex> lock(EngineMutex());
    if (!StartLocked()) return {};
    // Returns a copy made under the lock, so callers can go through it after the mutex is
    // released.
    return State().voices;
}

std::string DefaultVoiceId() {
    std::lock_guard<std::mutex> lock(EngineMutex());
    if (!StartLocked()) return {};
    return State().defaultVoice;
}

bool VoiceLoads(const std::string& voiceId) {
    std::lock_guard<std::mutex> lock(EngineMutex());
    // The test really selects the voice in the shared engine. This does not affect later speech,
    // because Synthesize selects its own voice first.
    return StartLocked() && espeak_SetVoiceByName(voiceId.c_str()) == EE_OK;
}

bool LanguageSpoken(const std::string& tag) {
    const std::string wanted = PrimaryLanguage(tag);
    if (wanted.empty()) return false;
    std::lock_guard<std::mutex> lock(EngineMutex());
    if (!StartLocked()) return false;
    for (const VoiceInfo& voice : State().voices) {
        for (const std::string& language : voice.languages) {
            // Both sides are reduced by PrimaryLanguage before they are compared, and all
            // languages of a voice count, not just its first.
            if (PrimaryLanguage(language) == wanted) return true;
        }
    }
    return false;
}

std::optional<RawSpeech> Synthesize(const std::string& document, const VoiceSettings& settings) {
    std::lock_guard<std::mutex> lock(EngineMutex());
    if (!StartLocked()) return std::nullopt;
    EngineState& state = State();
    // The document's language and voice pick the voice; start from the handle's own voice so that
    // no setting of another handle's last synthesis carries over.
    if (espeak_SetVoiceByName(settings.voiceId.c_str()) != EE_OK) espeak_SetVoiceByName(state.defaultVoice.c_str());
    // The last argument 0 makes these values absolute, so they replace what another handle set
    // instead of adding to it.
    espeak_SetParameter(espeakRATE, settings.wordsPerMinute, 0);
    espeak_SetParameter(espeakPITCH, settings.pitch, 0);
    espeak_SetParameter(espeakVOLUME, settings.volume, 0);

    RawSpeech speech;
    speech.sampleRate = espeak_ng_GetSampleRate();
    state.sink = &speech;
    state.sinkFailed = false;
    // The size includes the terminating zero. The espeakSSML flag makes the engine interpret the
    // tags, which is where the mark events come from.
    espeak_ERROR result = espeak_Synth(document.c_str(), document.size() + 1, 0, POS_CHARACTER, 0,
                                       espeakSSML | espeakCHARS_UTF8, nullptr, nullptr);
    // Cleared before speech goes out of scope, so that no later callback can write through a
    // dangling pointer.
    state.sink = nullptr;
    // sinkFailed is tested as well as the result, so that samples cut short by an exception in the
    // callback are not returned as complete speech.
    if (result != EE_OK || state.sinkFailed || speech.samples.empty() || speech.sampleRate <= 0) return std::nullopt;
    return speech;
}

}  // namespace ondixhelper

/*
 * Steps through a ring of speech settings and puts each result into words. The hot-key entry
 * points at the end of the file do their change first, by selecting or adjusting an entry, and
 * pass the text they get back to one helper that stops the current speech and speaks it. Which
 * setting is meant comes from the controller's stored entry, brought into range at each use. A
 * change is written to the stored settings and applied to the running speech or ducking before its
 * announcement is built.
 */
#include "features/input/VoiceMenu.h"

#include <algorithm>

#include <cpprest/json.h>
#include <wx/string.h>

#include "features/controller/AudioDuckingHelper.h"
#include "features/controller/ScreenFeatureController.h"
#include "features/common/Translated.h"
#include "reader/speech/OndixSpeech.h"
#include "shell/config/ConfigKeys.h"

namespace {

constexpr int kPercentStep = 5;
// Upper limit for the mode ChangeDuckingMode stores; a longer label list alone would not make
// further modes reachable from the menu.
constexpr int kLastDuckingMode = 2;

// wxTRANSLATE only marks the text for the catalogue and returns it unchanged; the lookup happens
// in WithNumber and WithName, when the line is built. The default case serves the ducking entry.
const char* EntryLabel(std::int32_t entry) {
    switch (entry) {
        case VOICE_MENU_RATE: return wxTRANSLATE("음성속도");
        case VOICE_MENU_PITCH: return wxTRANSLATE("음성높이");
        case VOICE_MENU_VOLUME: return wxTRANSLATE("음성크기");
        case VOICE_MENU_VOICE: return wxTRANSLATE("음성");
        default: return wxTRANSLATE("오디오더킹모드");
    }
}

// The second remainder is needed because C++ keeps the sign: -1 % 5 is -1, which becomes 4 after
// adding 5, while 7 gives 2.
std::int32_t SelectedEntry(const ScreenFeatureController& controller) {
    const std::int32_t entry = controller.voiceMenuEntry;
    return ((entry % VOICE_MENU_ENTRIES) + VOICE_MENU_ENTRIES) % VOICE_MENU_ENTRIES;
}

std::wstring WithNumber(std::int32_t entry, int value) {
    return wxString::Format("%s %d", Translated(EntryLabel(entry)), value).ToStdWstring();
}

std::wstring WithName(std::int32_t entry, const wxString& name) {
    return wxString::Format("%s %s", Translated(EntryLabel(entry)), name).ToStdWstring();
}

// A value that is no object, or lacks the field as a string, gives empty text, so the accessors
// below cannot throw for it.
wxString JsonText(const web::json::value& object, const char* field) {
    if (!object.is_object() || !object.has_string_field(field)) return wxString();
    return wxString::FromUTF8(object.at(field).as_string());
}

// The name of a ducking mode; empty for a stored value that is no mode.
wxString DuckingModeName(std::int32_t mode) {
    const wxArrayString labels = GetDuckingModeLabels();
    return mode >= 0 && mode < static_cast<std::int32_t>(labels.size()) ? labels[mode] : wxString();
}

// Clamps to 0..100 without rounding to multiples of five: 42 goes up to 47, 98 to 100, and 3 goes
// down to 0.
int Stepped(int value, int direction) {
    return direction > 0 ? std::min(value + kPercentStep, 100) : std::max(value - kPercentStep, 0);
}

// Finds the stored voice by id, moves one place, then stores and applies the neighbour. An empty
// list returns before anything is changed.
std::wstring ChangeVoice(OndixSpeech& engine, int direction) {
    const web::json::value voices = engine.GetVoices();
    if (!voices.is_array() || voices.as_array().size() == 0) return {};
    const auto& list = voices.as_array();
    const int last = static_cast<int>(list.size()) - 1;

    // The stored voice's place; a voice that is not in the list counts as the last one.
    const wxString stored = GetReaderVoice();
    int current = last;
    for (int i = 0; i <= last; ++i) {
        if (JsonText(list.at(i), "id") == stored) {
            current = i;
            break;
        }
    }
    // The ends do not wrap. With three voices and an unknown stored one, current is 2: a step down
    // picks 1, a step up stays at 2 and announces that voice again.
    const int next = direction > 0 ? std::min(current + 1, last) : std::max(current - 1, 0);
    const wxString id = JsonText(list.at(next), "id");
    SetReaderVoice(id);
    engine.SetCurrentVoice(id.ToStdWstring());
    return WithName(VOICE_MENU_VOICE, JsonText(list.at(next), "name"));
}

// Steps from the stored mode, not from a running one: a stored 7 stepped down gives 6, which is
// clamped to 2.
std::wstring ChangeDuckingMode(int direction) {
    // Any stored value is brought into the modes' range, so that a step always names a mode.
    const std::int32_t mode = std::clamp(GetAudioDuckingMode() + (direction > 0 ? 1 : -1), 0, kLastDuckingMode);
    SetAudioDuckingMode(mode);
    AudioDuckingHelper::GetInstance()->Apply(mode);
    return WithName(VOICE_MENU_DUCKING, DuckingModeName(mode));
}

void SpeakInstead(ScreenFeatureController& controller, const std::wstring& text) {
    OndixSpeech* engine = controller.speech;
    if (!engine) return;
    engine->Stop(false);
    // An empty announcement (no voices to step through) is spoken too: it says nothing, but like
    // every Speak it ends the hold on the voice-on notice.
    controller.Speak(text);
}

}  // namespace

// Rate, pitch and volume are read from the engine, voice and ducking mode from the stored
// settings. A stored voice that is not in the list leaves the name empty, so only the label is
// announced.
std::wstring DescribeVoiceMenuEntry(ScreenFeatureController& controller) {
    OndixSpeech* engine = controller.speech;
    if (!engine) return {};
    const std::int32_t entry = SelectedEntry(controller);
    switch (entry) {
        case VOICE_MENU_RATE: return WithNumber(entry, engine->rate);
        case VOICE_MENU_PITCH: return WithNumber(entry, engine->pitch);
        case VOICE_MENU_VOLUME: return WithNumber(entry, engine->volume);
        case VOICE_MENU_VOICE: {
            const web::json::value voices = engine->GetVoices();
            wxString name;
            if (voices.is_array()) {
                const wxString stored = GetReaderVoice();
                for (const auto& voice : voices.as_array()) {
                    if (JsonText(voice, "id") == stored) {
                        name = JsonText(voice, "name");
                        break;
                    }
                }
            }
            return WithName(entry, name);
        }
        default: return WithName(entry, DuckingModeName(GetAudioDuckingMode()));
    }
}

// The numeric entries step from the engine's present value, store the result, apply it through the
// controller and then read the engine again, so the announcement tells what the engine holds.
std::wstring ChangeVoiceMenuValue(ScreenFeatureController& controller, int direction) {
    OndixSpeech* engine = controller.speech;
    if (!engine) return {};
    const std::int32_t entry = SelectedEntry(controller);
    switch (entry) {
        case VOICE_MENU_RATE: {
            const int value = Stepped(engine->rate, direction);
            SetReaderRate(value);
            controller.SetSpeechRate(value);
            return WithNumber(entry, engine->rate);
        }
        case VOICE_MENU_PITCH: {
            const int value = Stepped(engine->pitch, direction);
            SetReaderPitch(value);
            controller.SetSpeechPitch(value);
            return WithNumber(entry, engine->pitch);
        }
        case VOICE_MENU_VOLUME: {
            const int value = Stepped(engine->volume, direction);
            SetReaderVolume(value);
            controller.SetSpeechVolume(value);
            return WithNumber(entry, engine->volume);
        }
        case VOICE_MENU_VOICE: return ChangeVoice(*engine, direction);
        default: return ChangeDuckingMode(direction);
    }
}

void SelectVoiceMenuEntry(ScreenFeatureController& controller, int direction) {
    // Going back is done by adding 4, which keeps the sum from turning negative: from entry 0 it
    // gives 4, and forward from 4 gives 5 % 5 = 0.
    const std::int32_t step = direction < 0 ? VOICE_MENU_ENTRIES - 1 : 1;
    controller.voiceMenuEntry = (SelectedEntry(controller) + step) % VOICE_MENU_ENTRIES;
}

// The engine is checked before the selection moves, so the entry cannot change without being
// announced.
void StepVoiceMenuSelection(ScreenFeatureController& controller, int direction) {
    if (!controller.speech) return;
    SelectVoiceMenuEntry(controller, direction);
    SpeakInstead(controller, DescribeVoiceMenuEntry(controller));
}

void StepVoiceMenuValue(ScreenFeatureController& controller, int direction) {
    if (!controller.speech) return;
    // The argument is evaluated first, so the setting is already changed when SpeakInstead stops
    // the old speech.
    SpeakInstead(controller, ChangeVoiceMenuValue(controller, direction));
}

// The feature switches (highlight, larger text, magnifier, voice), the settings they push into the
// live windows and engines, and the building and configuration of the speech engine.
//
// The switches run on the thread of their caller (GUI, keyboard hook, WinEvent); they take no lock
// of their own, reach the indicator only through thread event 42 and leave window work to the
// windows, which do it on the GUI thread.
#include "features/controller/ScreenFeatureController.h"

#include <wx/intl.h>
#include <wx/string.h>

#include "OndixApp.h"
#include "features/highlight/OndixCaret.h"
#include "features/highlight/OndixCursor.h"
#include "features/largertext/OndixLargerText.h"
#include "features/magnifier/OndixMagnifier.h"
#include "features/common/Translated.h"
#include "features/controller/VoiceChoice.h"
#include "reader/speech/OndixSpeech.h"
#include "shell/config/ConfigKeys.h"
#include "shell/config/ConfigStore.h"
#include "shell/app/StepTrace.h"
#include "shell/app/ThreadEvents.h"

namespace {

std::wstring FormatNotice(const char* formatId, std::int32_t value) {
    return wxString::Format(Translated(formatId), static_cast<int>(value)).ToStdWstring();
}

// The user-interface language as the toolkit names it ("ko_KR"): the application's locale, or the
// system language when there is no application locale.
std::wstring InterfaceLanguageName() {
    if (wxLocale* locale = wxGetLocale()) return locale->GetCanonicalName().ToStdWstring();
    return wxLocale::GetLanguageCanonicalName(wxLocale::GetSystemLanguage()).ToStdWstring();
}

}  // namespace

void ScreenFeatureController::ShowIndicator(std::int32_t state) {
    QueueThreadEvent(CONDUCTOR_EVT_SHOW_INDICATOR, static_cast<int>(state));
}

void ScreenFeatureController::StopMagnifierUnderMutex() {
    if (OndixMagnifier* lens = magnifier.load()) lens->StopHost();
}

void ScreenFeatureController::HighlightOn(bool persist, bool indicate) {
    if (persist) SetHighlightMode(1);
    OndixCursor* cursor = pointerHighlight;
    if (!cursor) return;
    cursor->Start();
    OndixMagnifier* lens = magnifier;
    if (magnifierOn && lens && lens->type == 0) lens->RefreshFilterList();  // keep it out of the lens
    if (indicate) ShowIndicator(0);
}

void ScreenFeatureController::HighlightOff(bool indicate) {
    SetHighlightMode(0);
    OndixCursor* cursor = pointerHighlight;
    if (!cursor) return;
    cursor->Stop();
    if (indicate) ShowIndicator(1);
}

void ScreenFeatureController::LargerTextOn(bool persist, bool indicate) {
    if (persist) SetTextMode(1);
    if (magnifierOn) {  // the two exclude each other; no indicator for the one switched off
        magnifierOn = false;
        SetMagnifierMode(0);
        StopMagnifierUnderMutex();
    }
    std::wstring notice;
    if (persist) notice = TranslatedWide(wxTRANSLATE("큰글자켬"));
    else if (!IsLogonDesktopMode()) notice = TranslatedWide(wxTRANSLATE("Ondix"));

    if (OndixLargerText* text = largerText) {
        text->Start();
        text->ApplyColourScheme();
        text->SetContent(notice, 0, -1, std::wstring(), true, false);
    }
    {
        platform::CriticalSectionLock guard(pointerLock);
        readAgain = true;  // read under the pointer once more
    }
    WakeReaders();
    if (indicate) ShowIndicator(2);
}

void ScreenFeatureController::LargerTextOff(bool indicate) {
    SetTextMode(0);
    OndixLargerText* text = largerText;
    if (text) text->Stop();
    if (indicate) ShowIndicator(3);
    if (text) text->HideWindow();
}

void ScreenFeatureController::MagnifierOn(std::int32_t type, bool persist, bool indicate) {
    if (persist) SetMagnifierMode(magnifierOn ? 1 : 0);
    if (largerTextOn) {
        largerTextOn = false;
        SetTextMode(0);
        if (OndixLargerText* text = largerText) {
            text->Stop();
            text->HideWindow();
        }
    }
    if (OndixMagnifier* lens = magnifier) lens->Start(type);
    if (indicate) ShowIndicator(type != 0 ? 6 : 4);
}

void ScreenFeatureController::MagnifierOff(bool indicate) {
    SetMagnifierMode(magnifierOn ? 1 : 0);
    StopMagnifierUnderMutex();
    OndixMagnifier* lens = magnifier;
    if (indicate) ShowIndicator(lens && lens->type != 0 ? 7 : 5);
}

void ScreenFeatureController::VoiceOn(bool atStart, bool persist, bool indicate) {
    if (!speech) RecreateSpeech();
    OndixSpeech* engine = speech;
    if (!engine) {
        voiceOn = false;  // no engine can be built: voice stays off, silently
        return;
    }
    if (persist) SetReaderMode(voiceOn ? 1 : 0);
    // Known already (from other speech, while the voice was off): said now.
    if (engine->SoundMissing()) ShowNoSound();
    engine->Stop(false);
    std::wstring notice;
    if (!atStart) notice = TranslatedWide(wxTRANSLATE("음성켬"));
    else if (!IsLogonDesktopMode()) notice = TranslatedWide(wxTRANSLATE("Ondix"));
    Speak(notice);
    keepNotice = true;  // the reader's first focus reading does not cut the notice off
    WakeReaders();
    if (indicate) ShowIndicator(8);
}

void ScreenFeatureController::ShowNoSound() {
    if (OndixApp* app = OndixApp::Get()) app->ShowMessage(Translated(wxTRANSLATE("소리없음")), false);
}

void ScreenFeatureController::VoiceOff(bool silent, bool indicate) {
    SetReaderMode(voiceOn ? 1 : 0);
    if (!silent) {
        if (OndixSpeech* engine = speech) engine->Stop(false);
        Speak(TranslatedWide(wxTRANSLATE("음성끔")));
    }
    if (indicate) ShowIndicator(9);
}

void ScreenFeatureController::SetPointerHighlightColour(wxColour colour) {
    if (OndixCursor* cursor = pointerHighlight) cursor->SetColour(colour);
}

void ScreenFeatureController::SetCaretHighlightColour(wxColour colour) {
    if (OndixCaret* caret = caretHighlight) caret->SetColour(colour);
}

void ScreenFeatureController::SetLargerTextFont(wxFont font) {
    if (OndixLargerText* text = largerText) text->ApplyFont(font);
}

void ScreenFeatureController::SetMagnifierBorderColour(wxColour colour) {
    if (OndixMagnifier* lens = magnifier) lens->SetBorderColour(colour);
}

namespace {

// Hands a rate, pitch or volume to the engine, then cuts in with its spoken notice.
void ApplyAndAnnounce(ScreenFeatureController& controller, void (OndixSpeech::*apply)(std::int32_t),
                      const char* noticeId, std::int32_t value) {
    OndixSpeech* engine = controller.speech;
    if (!engine) return;
    (engine->*apply)(value);
    engine->Stop(false);
    controller.Speak(FormatNotice(noticeId, value));
}

}  // namespace

void ScreenFeatureController::SetSpeechRate(std::int32_t value) {
    ApplyAndAnnounce(*this, &OndixSpeech::SetRate, wxTRANSLATE("속도n"), value);
}

void ScreenFeatureController::SetSpeechPitch(std::int32_t value) {
    ApplyAndAnnounce(*this, &OndixSpeech::SetPitch, wxTRANSLATE("높이n"), value);
}

void ScreenFeatureController::SetSpeechVolume(std::int32_t value) {
    ApplyAndAnnounce(*this, &OndixSpeech::SetVolume, wxTRANSLATE("크기n"), value);
}

void ScreenFeatureController::RecreateSpeech() {
    {
        std::lock_guard<std::mutex> guard(speechBuildLock_);
        if (speech) return;  // another thread built one meanwhile
        try {
            speech = new OndixSpeech(platformLibraryModule.load());
        } catch (int) {
            speech = nullptr;
            return;
        }
    }
    ApplySpeechSettings();
}

void ScreenFeatureController::ApplySpeechSettings() {
    OndixSpeech* engine = speech;
    if (!engine) return;

    const std::wstring language = InterfaceLanguageName();
    if (!language.empty()) engine->SetCurrentLanguage(language);

    const std::wstring device = GetReaderDevice().ToStdWstring();
    if (!device.empty()) engine->SetOutputDevice(device);

    const std::wstring voice = GetReaderVoice().ToStdWstring();
    if (!voice.empty()) {
        engine->SetCurrentVoice(voice);
    } else if (engine->handle) {
        // The library names voice languages as language tags ("ko-KR"), the toolkit as "ko_KR":
        // compare the two forms alike and select the match by its id. No match keeps the voice.
        const std::wstring match = VoiceForLanguage(engine->GetVoices(), language);
        if (!match.empty()) engine->SetCurrentVoice(match);
    }

    engine->SetRate(GetReaderRate());
    engine->SetPitch(GetReaderPitch());
    engine->SetVolume(GetReaderVolume());
    engine->logonDesktop = IsLogonDesktopMode();
    // Speech that finds no sound output says so on the screen to a user who has the voice on; the
    // other features go on, and speech is heard again once an output can be had.
    engine->SetNoSoundCallback([this] {
        TraceStep("no sound");
        if (voiceOn) ShowNoSound();
    });
    engine->StartSendTimer();
}

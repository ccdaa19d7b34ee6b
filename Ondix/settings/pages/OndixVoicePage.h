// The voice page: what the screen reader reads aloud, the speech's output device, audio ducking of
// other programs, the voice, and rate, pitch and volume. Each change is stored at once and reaches
// the running speech engine; a new rate, pitch or volume is spoken. The page shows the device and
// voice the engine uses, and tries to build a missing engine at every load.
#pragma once

#include <vector>

#include <cpprest/json.h>
#include <wx/arrstr.h>

#include "settings/OndixSettingsPage.h"

class wxCheckBox;
class wxChoice;
class wxCommandEvent;
class wxScrollEvent;
class wxSlider;
class wxStaticText;

class OndixVoicePage : public OndixSettingsPage {
public:
    explicit OndixVoicePage(wxWindow* parent);

    void LoadSettings() override;

    wxCheckBox* readPointerCheck = nullptr;
    wxCheckBox* readCaretCheck = nullptr;
    wxCheckBox* readFocusCheck = nullptr;
    wxChoice* deviceChoice = nullptr;
    wxChoice* duckingChoice = nullptr;
    wxStaticText* noDuckingLine = nullptr;  // only where the platform cannot lower other programs' sound
    wxChoice* voiceChoice = nullptr;
    wxSlider* rateSlider = nullptr;
    wxSlider* pitchSlider = nullptr;
    wxSlider* volumeSlider = nullptr;

    wxArrayString deviceNames;  // item i of deviceChoice
    web::json::value voiceList;  // the engine's voices as last loaded; null until then
    std::vector<wxString> voiceIds;  // the "id" of item i of voiceChoice

private:
    void OnReadingModeCheck(wxCommandEvent& event);
    void OnVoiceChoice(wxCommandEvent& event);
    void OnVoiceSlider(wxScrollEvent& event);
    void FillVoiceChoice(const wxString& currentVoice);
};

// The shortcut page: which keys act as the program key, and what a press of the program key and of
// Control do to the larger-text window and to speech. Each change is stored at once and reaches the
// keyboard hook through the controller from its next key on.
#pragma once

#include "settings/OndixSettingsPage.h"

class wxCheckBox;
class wxCommandEvent;

class OndixShortcutPage : public OndixSettingsPage {
public:
    explicit OndixShortcutPage(wxWindow* parent);

    void LoadSettings() override;

    wxCheckBox* capsLockCheck = nullptr;
    wxCheckBox* insertCheck = nullptr;
    wxCheckBox* keypadInsertCheck = nullptr;
    wxCheckBox* showTextAgainCheck = nullptr;
    wxCheckBox* hideTextCheck = nullptr;
    wxCheckBox* stopSpeechCheck = nullptr;

private:
    void OnProgramKeyChanged(wxCommandEvent& event);
    void OnProgramKeyActionChanged(wxCommandEvent& event);
    void OnControlKeyActionChanged(wxCommandEvent& event);
};

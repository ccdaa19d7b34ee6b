// The larger-text page: which reading paths feed the larger-text window, what it shows beside the
// text, on which side of the followed point it sits, its font face and its auto hide. Each change
// is stored at once and reaches the live window.
#pragma once

#include "settings/OndixSettingsPage.h"

class wxButton;
class wxCheckBox;
class wxCommandEvent;
class wxRadioBox;
class wxSpinCtrl;
class wxSpinEvent;
class wxStaticText;

class OndixTextPage : public OndixSettingsPage {
public:
    explicit OndixTextPage(wxWindow* parent);

    void LoadSettings() override;

    wxRadioBox* textPositionRadio = nullptr;
    wxButton* fontButton = nullptr;
    wxCheckBox* textPointerCheck = nullptr;
    wxCheckBox* textCaretCheck = nullptr;
    wxCheckBox* textFocusCheck = nullptr;
    wxCheckBox* textImageCheck = nullptr;
    wxCheckBox* textExtraInfoCheck = nullptr;
    wxStaticText* autoHideTimeLabel = nullptr;
    wxCheckBox* autoHideCheck = nullptr;
    wxSpinCtrl* autoHideTimeSpin = nullptr;

private:
    void OnTextReadingModeCheck(wxCommandEvent& event);
    void OnTextContentsCheck(wxCommandEvent& event);
    void OnTextPositionRadio(wxCommandEvent& event);
    void OnFontButton(wxCommandEvent& event);
    void OnAutoHideCheck(wxCommandEvent& event);
    void OnAutoHideTimeSpin(wxSpinEvent& event);
    void EnableTimeLimit(bool on);
};

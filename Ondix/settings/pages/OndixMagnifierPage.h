// The magnifier page: what the magnified view follows and how, edge smoothing, and the lens's
// border colour, border width and shape. Each change is stored at once and reaches the live
// magnifier from its next tracking step.
#pragma once

#include "settings/OndixSettingsPage.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxCommandEvent;
class wxRadioBox;
class wxSpinCtrl;
class wxSpinEvent;

class OndixMagnifierPage : public OndixSettingsPage {
public:
    explicit OndixMagnifierPage(wxWindow* parent);

    // Reloads all but the border width and the shape, which keep what the user last set.
    void LoadSettings() override;

    wxCheckBox* trackPointerCheck = nullptr;
    wxCheckBox* trackCaretCheck = nullptr;
    wxCheckBox* trackFocusCheck = nullptr;
    wxChoice* pointerMethodChoice = nullptr;
    wxChoice* caretMethodChoice = nullptr;
    wxCheckBox* smoothEdgeCheck = nullptr;
    wxButton* borderColourButton = nullptr;
    wxSpinCtrl* borderWidthSpin = nullptr;
    wxRadioBox* lensShapeRadio = nullptr;

private:
    void OnTrackingModeCheck(wxCommandEvent& event);
    void OnTrackingMethodChoice(wxCommandEvent& event);
    void OnSmoothEdgeCheck(wxCommandEvent& event);
    void OnBorderColourButton(wxCommandEvent& event);
    void OnBorderWidthSpin(wxSpinEvent& event);
    void OnLensShapeRadio(wxCommandEvent& event);
};

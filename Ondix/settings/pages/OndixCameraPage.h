// The camera page: the five switches of the camera window (guidance muted and hidden, picture in
// picture hidden, hand gestures, reading aloud after a text scan). Each change is stored at once;
// the mute switch also reaches an open camera window at once.
#pragma once

#include "settings/OndixSettingsPage.h"

class wxCheckBox;
class wxCommandEvent;

class OndixCameraPage : public OndixSettingsPage {
public:
    explicit OndixCameraPage(wxWindow* parent);

    void LoadSettings() override;

    wxCheckBox* muteGuidanceCheck = nullptr;
    wxCheckBox* hideGuidanceCheck = nullptr;
    wxCheckBox* hidePipCheck = nullptr;
    wxCheckBox* gestureAiCheck = nullptr;
    wxCheckBox* autoPlayCheck = nullptr;

private:
    void OnMuteGuidanceCheck(wxCommandEvent& event);
    void OnHideGuidanceCheck(wxCommandEvent& event);
    void OnHidePipCheck(wxCommandEvent& event);
    void OnGestureAiCheck(wxCommandEvent& event);
    void OnAutoPlayCheck(wxCommandEvent& event);
};

/*
 * Shows five check boxes in three groups and writes a box's state to the configuration as soon as
 * the user toggles it. The constructor and LoadSettings both fill the boxes from the stored
 * values, so LoadSettings can be called again to bring the page back in step with the
 * configuration. The handlers don't depend on one another; two of them also look for an open
 * camera window through the application object.
 */
#include "settings/pages/OndixCameraPage.h"

#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/sizer.h>

#include "OndixApp.h"
#include "camera/OndixViewer.h"
#include "settings/pages/PageGroups.h"
#include "shell/config/ConfigKeys.h"
#include "shell/config/ConfigStore.h"

namespace {

// The camera window while it is open (from its opening until it is closed and destroyed).
OndixViewer* OpenCameraWindow() {
    // Null means either no application object or no open window, so callers need just one test.
    OndixApp* app = OndixApp::Get();
    return app ? app->cameraWindow : nullptr;
}

}  // namespace

OndixCameraPage::OndixCameraPage(wxWindow* parent) : OndixSettingsPage(parent) {
    UsePageFont(16, 700);
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);
    // CheckGroup stores the new boxes through the addresses passed here, so the members can be
    // used only after these calls. Labels and addresses pair up by position.
    mainSizer->Add(CheckGroup(this, _("상태안내"), {_("안내메시지음소거"), _("안내메시지숨기기"), _("PIP숨기기")},
                              {&muteGuidanceCheck, &hideGuidanceCheck, &hidePipCheck}),
                   0, wxEXPAND | wxALL, 5);
    mainSizer->AddSpacer(10);
    mainSizer->Add(CheckGroup(this, _("제스처"), {_("AI사용하기")}, {&gestureAiCheck}), 0, wxEXPAND | wxALL, 5);
    mainSizer->AddSpacer(10);
    mainSizer->Add(CheckGroup(this, _("OCR스캔"), {_("스캔후자동재생하기")}, {&autoPlayCheck}), 0,
                   wxEXPAND | wxALL, 5);
    mainSizer->AddStretchSpacer();
    // SetValue on a check box sends no wxEVT_CHECKBOX, so filling the boxes, here or in
    // LoadSettings, doesn't write the settings back.
    muteGuidanceCheck->SetValue(GetCameraMuteVoice());
    hideGuidanceCheck->SetValue(GetCameraHideStatus());
    hidePipCheck->SetValue(GetCameraHidePIP());
    gestureAiCheck->SetValue(GetCameraAI());
    autoPlayCheck->SetValue(GetCameraAutoPlay());
    FinishLayout(mainSizer);

    muteGuidanceCheck->Bind(wxEVT_CHECKBOX, &OndixCameraPage::OnMuteGuidanceCheck, this);
    hideGuidanceCheck->Bind(wxEVT_CHECKBOX, &OndixCameraPage::OnHideGuidanceCheck, this);
    hidePipCheck->Bind(wxEVT_CHECKBOX, &OndixCameraPage::OnHidePipCheck, this);
    gestureAiCheck->Bind(wxEVT_CHECKBOX, &OndixCameraPage::OnGestureAiCheck, this);
    autoPlayCheck->Bind(wxEVT_CHECKBOX, &OndixCameraPage::OnAutoPlayCheck, this);
}

void OndixCameraPage::LoadSettings() {
    muteGuidanceCheck->SetValue(GetCameraMuteVoice());
    hideGuidanceCheck->SetValue(GetCameraHideStatus());
    hidePipCheck->SetValue(GetCameraHidePIP());
    gestureAiCheck->SetValue(GetCameraAI());
    autoPlayCheck->SetValue(GetCameraAutoPlay());
    RelayoutPage();
}

void OndixCameraPage::OnMuteGuidanceCheck(wxCommandEvent&) {
    const bool mute = muteGuidanceCheck->GetValue();
    SetCameraMuteVoice(mute);
    // The stored value alone wouldn't change a window that is already open, so its flag is set as
    // well.
    if (OndixViewer* viewer = OpenCameraWindow()) viewer->muted = mute;
}

void OndixCameraPage::OnHideGuidanceCheck(wxCommandEvent&) {
    WriteConfigLong("/Camera/hideStatus", hideGuidanceCheck->GetValue() ? 1 : 0);
}

void OndixCameraPage::OnHidePipCheck(wxCommandEvent&) {
    WriteConfigLong("/Camera/hidePIP", hidePipCheck->GetValue() ? 1 : 0);
}

// The camera window reads the switch when its capture starts; while it is open the user is told so.
void OndixCameraPage::OnGestureAiCheck(wxCommandEvent&) {
    WriteConfigLong("/Camera/AI", gestureAiCheck->GetValue() ? 1 : 0);
    if (OpenCameraWindow()) {
        if (OndixApp* app = OndixApp::Get()) app->ShowMessage(_("AI설정알림"), true);
    }
}

void OndixCameraPage::OnAutoPlayCheck(wxCommandEvent&) {
    WriteConfigLong("/Camera/autoPlay", autoPlayCheck->GetValue() ? 1 : 0);
}

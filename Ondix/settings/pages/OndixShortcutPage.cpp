/*
 * Shows three stored bit masks as check boxes and writes them back. LoadSettings turns the masks
 * into ticks; a handler rebuilds its mask from the boxes of its own group, hands it to the
 * controller if one is published, and stores it. The bit given to a box must be the same in both
 * directions.
 */
#include "settings/pages/OndixShortcutPage.h"

#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "features/controller/ScreenFeatureController.h"
#include "settings/pages/PageGroups.h"
#include "shell/config/ConfigKeys.h"

// CheckGroup fills in the box pointers through the addresses it is given, so LoadSettings can run
// only after all three groups exist. Handlers are bound after this first load.
OndixShortcutPage::OndixShortcutPage(wxWindow* parent) : OndixSettingsPage(parent) {
    UsePageFont(16, 1000);
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);
    mainSizer->Add(CheckGroup(this, _("Ondix키"), {_("CAPS LOCK"), _("INSERT"), _("키패드INSERT")},
                              {&capsLockCheck, &insertCheck, &keypadInsertCheck}),
                   0, wxEXPAND | wxALL, 5);
    mainSizer->AddSpacer(10);
    mainSizer->Add(CheckGroup(this, _("Ondix키를눌렀을때"), {_("큰글자다시보기")}, {&showTextAgainCheck}), 0,
                   wxEXPAND | wxALL, 5);
    mainSizer->AddSpacer(10);
    mainSizer->Add(CheckGroup(this, _("Control키를눌렀을때"), {_("큰글자숨기기"), _("음성중단")},
                              {&hideTextCheck, &stopSpeechCheck}),
                   0, wxEXPAND | wxALL, 5);
    mainSizer->AddStretchSpacer();
    LoadSettings();
    FinishLayout(mainSizer);

    for (wxCheckBox* box : {capsLockCheck, insertCheck, keypadInsertCheck})
        box->Bind(wxEVT_CHECKBOX, &OndixShortcutPage::OnProgramKeyChanged, this);
    showTextAgainCheck->Bind(wxEVT_CHECKBOX, &OndixShortcutPage::OnProgramKeyActionChanged, this);
    for (wxCheckBox* box : {hideTextCheck, stopSpeechCheck})
        box->Bind(wxEVT_CHECKBOX, &OndixShortcutPage::OnControlKeyActionChanged, this);
}

// A stored key value of 5 (1 + 4) ticks Caps Lock and the keypad's Insert and leaves Insert clear.
void OndixShortcutPage::LoadSettings() {
    const std::int32_t key = GetMonKey();
    capsLockCheck->SetValue(key & 1);
    insertCheck->SetValue(key & 2);
    keypadInsertCheck->SetValue(key & 4);
    showTextAgainCheck->SetValue(GetMonOndixKeyAction() & 1);
    const std::int32_t control = GetMonControlKeyAction();
    hideTextCheck->SetValue(control & 1);
    stopSpeechCheck->SetValue(control & 2);
}

// Each value is rebuilt from the boxes alone (bits the page does not show are dropped), put into the
// controller first so that the hook acts on it at once, then stored.
void OndixShortcutPage::OnProgramKeyChanged(wxCommandEvent&) {
    const std::int32_t value = (capsLockCheck->GetValue() ? 1 : 0) | (insertCheck->GetValue() ? 2 : 0) |
                               (keypadInsertCheck->GetValue() ? 4 : 0);
    // With no controller published, the value is just stored.
    if (ScreenFeatureController* controller = ScreenFeatureController::Published())
        controller->programKey.store(static_cast<std::uint32_t>(value));
    SetMonKey(value);
}

// This mask has a single box here, so the value is 1 or 0.
void OndixShortcutPage::OnProgramKeyActionChanged(wxCommandEvent&) {
    const std::int32_t value = showTextAgainCheck->GetValue() ? 1 : 0;
    if (ScreenFeatureController* controller = ScreenFeatureController::Published())
        controller->programKeyAction.store(static_cast<std::uint32_t>(value));
    SetMonOndixKeyAction(value);
}

// Hiding the text is bit 1 and stopping speech bit 2: both ticked give 3, neither gives 0.
void OndixShortcutPage::OnControlKeyActionChanged(wxCommandEvent&) {
    const std::int32_t value = (hideTextCheck->GetValue() ? 1 : 0) | (stopSpeechCheck->GetValue() ? 2 : 0);
    if (ScreenFeatureController* controller = ScreenFeatureController::Published())
        controller->controlKeyAction.store(static_cast<std::uint32_t>(value));
    SetMonControlKeyAction(value);
}

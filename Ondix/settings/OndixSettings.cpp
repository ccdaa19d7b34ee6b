#include "settings/OndixSettings.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/settings.h>

#include "shell/windows/NotAvailableNotice.h"

namespace {
OndixSettings* settingsWindow = nullptr;
}  // namespace

OndixSettings::OndixSettings() : OndixFrame(nullptr, _("설정"), wxDefaultPosition, wxSize(800, 600)) {
    closeButton = FillWithNotAvailableNotice(this, _("설정창준비중"));
    Bind(wxEVT_CLOSE_WINDOW, &HideOnClose);
    ready = true;
}

void OndixSettings::FocusDefaultControl() { closeButton->SetFocus(); }

void OndixSettings::ReloadCurrentPage() {
    if (!IsShown()) return;
    SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    Layout();
}

void OndixSettings::ShowUpdateState(int) {}

OndixSettings* GetSettingsWindow() {
    if (!settingsWindow) settingsWindow = new OndixSettings;
    return settingsWindow;
}

OndixSettings* ExistingSettingsWindow() { return settingsWindow; }

void DestroySettingsWindow() {
    OndixSettings* window = settingsWindow;
    if (!window) return;
    window->Close(true);  // only hides
    window->ready = false;
    window->Destroy();
    settingsWindow = nullptr;
}

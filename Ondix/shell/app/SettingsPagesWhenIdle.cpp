#include "shell/app/SettingsPagesWhenIdle.h"

#include <wx/app.h>

#include "settings/OndixSettings.h"
#include "shell/app/StepTrace.h"

namespace {

void BuildOnePage(wxIdleEvent& event) {
    event.Skip();
    OndixSettings* settings = ExistingSettingsWindow();
    if (settings && settings->BuildNextPage()) {
        event.RequestMore();  // the next page at the next idle moment, after pending input
        return;
    }
    wxTheApp->Unbind(wxEVT_IDLE, &BuildOnePage);
    if (settings && settings->PagesBuilt()) TraceStep("settings pages built");
}

}  // namespace

void BuildSettingsPagesWhenIdle() {
    if (!wxTheApp) return;
    wxTheApp->Unbind(wxEVT_IDLE, &BuildOnePage);  // bound once
    wxTheApp->Bind(wxEVT_IDLE, &BuildOnePage);
    wxTheApp->WakeUpIdle();
}

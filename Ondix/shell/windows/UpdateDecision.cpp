// OndixApp: the update decision at start-up, the updater launch and the update question.
#include "shell/windows/UpdateDecision.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include <wx/intl.h>
#include <wx/log.h>

#include "OndixApp.h"
#include "account/OndixAccount.h"
#include "platform/core/processes.h"
#include "shell/config/ConfigKeys.h"
#include "shell/windows/OndixDialog.h"
#include "shell/windows/OndixUpdateInfo.h"
#include "shell/windows/OndixVersionInfo.h"
#include "shell/app/StepTrace.h"
#include "shell/windows/UpdaterProcess.h"
#include "shell/config/wxFileVersion.h"

StartupUpdateDecision DecideStartupUpdate(bool updateNeeded, bool noUpdate, const wxString& manifestVersion,
                                          const wxString& runningVersion, const wxString& storedVersion) {
    StartupUpdateDecision decision;
    if (updateNeeded && !noUpdate) {
        decision.launchUpdater = true;
        return decision;
    }
    if (CompareVersions(manifestVersion, runningVersion) != 0) return decision;
    decision.showReleaseNotes = !storedVersion.empty() && CompareVersions(runningVersion, storedVersion) == 1;
    decision.storeVersion = true;
    return decision;
}

namespace {

// Installers that were the account client's verified download when the update question offered
// them. A later download replaces the client's record, but the question still shows the earlier
// one, and its OK opens that one.
std::mutex offeredInstallersMutex;
std::vector<wxString> offeredInstallers;

bool IsVerifiedNow(const wxString& path) {
    return !path.empty() && path == GetAccount()->verifiedInstallerPath.Get();
}

bool WasOffered(const wxString& path) {
    std::lock_guard<std::mutex> guard(offeredInstallersMutex);
    return std::find(offeredInstallers.begin(), offeredInstallers.end(), path) != offeredInstallers.end();
}

}  // namespace

void RememberOfferedInstaller(const wxString& path) {
    if (!IsVerifiedNow(path) || WasOffered(path)) return;
    std::lock_guard<std::mutex> guard(offeredInstallersMutex);
    offeredInstallers.push_back(path.Clone());
}

void ForgetOfferedInstallers() {
    std::lock_guard<std::mutex> guard(offeredInstallersMutex);
    offeredInstallers.clear();
}

InstallerOpening OpenInstaller(const wxString& path) {
    if (path.empty() || !(IsVerifiedNow(path) || WasOffered(path))) {
        wxLogInfo("Installer not opened: \"%s\" is not the installer downloaded in this run.", path);
        return InstallerOpening::Refused;
    }
    return platform::processes()->openWithDefaultHandler(path.utf8_string()) ? InstallerOpening::Opened
                                                                              : InstallerOpening::Failed;
}

void OndixApp::HandleUpdateCheck(bool noUpdate) {
    // A pool thread of the account client: the window work goes to the GUI thread.
    OndixAccount* account = GetAccount();
    const bool needed = account->IsUpdateNeeded();
    const wxString manifestVersion = account->manifestVersion.Get();
    wxFileVersion version;
    version.Open();
    const wxString running = version.GetProductVersionText();
    const StartupUpdateDecision decision =
        DecideStartupUpdate(needed, noUpdate, manifestVersion, running, GetVersion());
    if (decision.launchUpdater) {
        LaunchUpdater();
        return;
    }
    if (decision.showReleaseNotes) {
        CallAfter([this, title = manifestVersion.Clone()] {
            if (!releaseNotes) return;
            releaseNotes->Centre(wxBOTH);
            releaseNotes->Raise();
            releaseNotes->SetFocus();
            releaseNotes->SetTitle(title);
            releaseNotes->Layout();
            releaseNotes->SetFocus();
            releaseNotes->Show();
            TraceStep("release notes shown");
        });
    }
    if (decision.storeVersion) SetVersion(running);
}

void OndixApp::LaunchUpdater() {
    TraceStep("updater launch");
    LaunchUpdaterInBackground();
}

void OndixApp::OfferUpdate(const wxString& installerPath, int mode) {
    if (mode != 0) {
        if (OpenInstaller(installerPath) != InstallerOpening::Opened) ShowMessage(_("업데이트중단"), false);
        return;
    }
    if (!updateQuestion) return;
    updateQuestion->Centre(wxBOTH);
    const bool wasShown = updateQuestion->IsShown();
    updateQuestion->Raise();
    if (wasShown) {
        // The text and the installer of the first offer stay.
        updateQuestion->SetFocus();
        return;
    }
    updateQuestion->Show();
    updateQuestion->SetFocus();
    updateQuestion->SetVersionText(GetAccount()->latestVersion.Get());
    updateQuestion->Layout();
    updateQuestion->SetFocus();
    RememberOfferedInstaller(installerPath);
    updateQuestion->resultCallback = [this, path = installerPath.Clone()] { AcceptUpdate(path); };
    TraceStep("update question shown");
}

void OndixApp::AcceptUpdate(const wxString& installerPath) {
    if (updateQuestion) updateQuestion->Close(true);
    switch (OpenInstaller(installerPath)) {
    case InstallerOpening::Opened:
        return;  // the installer takes over; the program goes on running
    case InstallerOpening::Refused:
        ShowMessage(_("업데이트중단"), false);
        return;
    case InstallerOpening::Failed:
        QuitAfterUpdateStopped();
        return;
    }
}

void OndixApp::QuitAfterUpdateStopped() {
    // The user is told why the program goes away before it does: the forced shut-down runs when
    // the message leaves the screen (its OK, Esc or close box).
    if (!messageDialog) {
        Quit(true);
        return;
    }
    ShowMessageNow(_("업데이트중단"), false);
    auto quitting = std::make_shared<bool>(false);
    auto quitOnce = [this, quitting] {
        if (*quitting) return;
        *quitting = true;
        CallAfter([this] { Quit(true); });
    };
    messageDialog->resultCallback = [this, quitOnce] {
        OnMessageOk();
        quitOnce();
    };
    messageDialog->Bind(wxEVT_CLOSE_WINDOW, [quitOnce](wxCloseEvent& event) {
        event.Skip();
        quitOnce();
    });
    TraceStep("update stopped shown");
}

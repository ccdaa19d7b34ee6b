/*
 * Shows an updater job's progress in a small window and ends the process once that window closes.
 * StartWork acts on the mode fields and programFolder, which must be set before it, and hands the
 * account callbacks. What these report from other threads is passed to the GUI thread. The end of
 * a job records its result and closes the window; OnClose then starts the main program again in
 * update mode and calls endProcess, so every normal way out passes through OnClose.
 */
#include "OndixUpdateMain.h"

#include <unistd.h>

#include <cstdio>
#include <thread>

#include <wx/image.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/snglinst.h>
#include <wx/thread.h>

#include "EmbeddedResources.h"
#include "MainProgram.h"
#include "account/OndixAccount.h"
#include "base/ServiceClient.h"
#include "shell/app/StepTrace.h"
#include "shell/config/ConfigStore.h"

wxDEFINE_EVENT(UPDATER_EVT_PROGRESS, wxCommandEvent);

wxBEGIN_EVENT_TABLE(OndixUpdateMain, wxFrame)
    EVT_COMMAND(wxID_ANY, UPDATER_EVT_PROGRESS, OndixUpdateMain::OnProgress)
    EVT_CLOSE(OndixUpdateMain::OnClose)
wxEND_EVENT_TABLE()

namespace {

// The main program is given this long to end once it was told to.
constexpr auto kMainProgramWait = std::chrono::seconds(10);
// After the window closed, the job's transfer in progress is given this long to stop.
constexpr auto kJobWait = std::chrono::seconds(15);

// Owned from ReleaseAtProcessEnd on; EndUpdaterProcess deletes it by hand, since _exit runs no
// destructors.
wxSingleInstanceChecker* instanceLock = nullptr;

// The program's icon ("APP_ICON") at its stored size; an invalid icon when it cannot be read.
wxIcon AppIcon() {
    const EmbeddedResource* resource = FindEmbeddedResource("APP_ICON");
    if (resource == nullptr) return wxIcon();
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream stream(resource->data, resource->size);
    wxImage image;
    {
        // Keeps a failed load from being logged; the caller then just gets an invalid icon.
        wxLogNull quiet;
        if (!image.LoadFile(stream, wxBITMAP_TYPE_PNG)) return wxIcon();
    }
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(image));
    return icon;
}

}  // namespace

void ReleaseAtProcessEnd(wxSingleInstanceChecker* checker) { instanceLock = checker; }

void EndUpdaterProcess(int exitCode) {
    GetAccount()->CancelUpdaterJob();
    GetAccount()->WaitForUpdaterJob(kJobWait);
    // This limit starts after the job's wait has ended, so the two waits can add up to 30 seconds.
    const auto end = std::chrono::steady_clock::now() + kJobWait;
    while (ServiceRequestsInFlight() > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Released only after both waits, so a second updater is refused while they last.
    delete instanceLock;  // removes its lock file
    instanceLock = nullptr;
    TraceStep("updater exit " + std::to_string(exitCode));
    // _exit does not flush stdio, so it is done here. The mask keeps the low byte: -1 leaves as
    // 255.
    std::fflush(nullptr);
    ::_exit(exitCode & 0xff);
}

OndixUpdateMain::OndixUpdateMain(const wxString& title, const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, size, wxDEFAULT_FRAME_STYLE, "frame") {
    const wxIcon icon = AppIcon();
    if (icon.IsOk()) SetIcon(icon);
    SetBackgroundColour(wxColour("#ffffff"));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // Takes the member pointers by reference and fills them in. The gauge's range is 100, so
    // percentages are set on it unscaled.
    auto addPair = [&](wxStaticText*& label, wxGauge*& gauge) {
        label = new wxStaticText(this, wxID_ANY, wxString());
        label->SetMinSize(wxSize(400, 16));
        sizer->Add(label, 0, wxEXPAND | wxLEFT | wxRIGHT, 16);
        sizer->AddSpacer(8);
        gauge = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL);
        gauge->SetMinSize(wxSize(400, 8));
        gauge->SetValue(0);
        sizer->Add(gauge, 0, wxEXPAND | wxLEFT | wxRIGHT, 16);
        sizer->AddSpacer(16);
    };
    sizer->AddSpacer(16);
    addPair(overallLabel, overallGauge);
    addPair(fileLabel, fileGauge);
    sizer->AddStretchSpacer(1);
    SetSizer(sizer);
    SetSize(size);
    // OnClose ends the process through this field, not by calling EndUpdaterProcess directly, so
    // another function can take its place.
    endProcess = [](int code) { EndUpdaterProcess(code); };
}

void OndixUpdateMain::StartWork() {
    OndixAccount* account = GetAccount();
    if (updateMode) {
        // The job never starts while the main program still runs: it then ends as interrupted.
        if (!StopMainProgram(programFolder, platform::processes()->currentUserId(), kMainProgramWait)) {
            TraceStep("updater main program still running");
            // Already on the GUI thread, so the window closes at once; no final progress was
            // reported, and OnClose therefore shows the interrupted message.
            OnUpdateDone();
            return;
        }
        TraceStep("updater job start");
        account->UpdateItems([this](int overall, int file) { ReportProgress(overall, file); },
                             [this] { OnUpdateDone(); });
    } else if (languageMode) {
        account->InstallLanguage(languageCode, [this](bool installed) { OnLanguageDone(installed); });
    }
}

void OndixUpdateMain::ReportProgress(int overall, int file) {
    // A file value of -1 marks the final report. (100, -1) moves the overall gauge to 100, leaves
    // the file gauge as it was, and keeps OnClose from showing the interrupted message.
    if (file == -1) finalProgressShown = true;
    if (!wxThread::IsMain()) {
        wxCommandEvent event(UPDATER_EVT_PROGRESS, wxID_ANY);
        // wxPostEvent queues a copy of the event that shares this reference-counted data, so it
        // outlives this call and is freed with the last event holding it.
        event.SetRefData(new ProgressData(overall, file));
        wxPostEvent(this, event);
        return;
    }
    ShowProgress(overall, file);
}

void OndixUpdateMain::OnProgress(wxCommandEvent& event) {
    const auto* data = static_cast<const ProgressData*>(event.GetRefData());
    if (data) ShowProgress(data->overallPercent, data->filePercent);
}

void OndixUpdateMain::ShowProgress(int overall, int file) {
    TraceStep("updater progress " + std::to_string(overall) + " " + std::to_string(file));
    overallLabel->SetLabel(wxString::Format("%d%%", overall));
    overallGauge->SetValue(overall);
    if (file >= 0) {
        fileLabel->SetLabel(wxString::Format("%d%%", file));
        fileGauge->SetValue(file);
    }
}

// Off the GUI thread the work is only queued and may not have run when this returns.
void OndixUpdateMain::RunOnGuiThread(std::function<void()> work) {
    if (wxThread::IsMain())
        work();
    else
        CallAfter(std::move(work));
}

void OndixUpdateMain::OnUpdateDone() {
    RunOnGuiThread([this] {
        // Set before Close, which runs OnClose before it returns; OnClose would otherwise take
        // this for a close by the user and cancel the job.
        updateEnded = true;
        DeleteConfigLock();
        Close(true);
    });
}

void OndixUpdateMain::OnLanguageDone(bool installed) {
    RunOnGuiThread([this, installed] {
        languageInstalled = installed;
        DeleteConfigLock();
        Close(true);
    });
}

void OndixUpdateMain::OnClose(wxCloseEvent&) {
    if (updateMode) {
        if (!updateEnded) GetAccount()->CancelUpdaterJob();  // closed by the user during the job
        // A close by the user leaves updateEnded false, so no message appears, yet the main
        // program is still started again.
        if (updateEnded && !finalProgressShown) {
            TraceStep("updater message");
            wxMessageBox(_("업데이트작업중단"), _("Ondix업데이트"), wxOK | wxCENTRE, nullptr);
        }
        const bool started = RestartMainProgram(programFolder);
        TraceStep(started ? "updater restarted main program" : "updater restart failed");
        // The return matters when endProcess holds a function that comes back: the language mode's
        // call below would follow with its own exit code.
        endProcess(0);
        return;
    }
    endProcess(languageInstalled ? 0 : 1);
}

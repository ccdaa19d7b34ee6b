// The updater's progress window: two percent labels with their gauges (the share of files installed
// above, the share of the current file received below), the job of the mode, and the end of the
// process in its close handler with the mode's exit code.
#pragma once

#include <wx/event.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/stattext.h>

// A progress report as it travels to the GUI thread.
class ProgressData : public wxRefCounter {
public:
    ProgressData(int overall, int file) : overallPercent(overall), filePercent(file) {}
    int overallPercent;
    int filePercent;  // -1: the job has installed everything
};

wxDECLARE_EVENT(UPDATER_EVT_PROGRESS, wxCommandEvent);

class OndixUpdateMain : public wxFrame {
public:
    OndixUpdateMain(const wxString& title, const wxSize& size);

    // Starts the job of the mode (in update mode after stopping the main program).
    void StartWork();
    // Any thread; touches the controls only on the GUI thread.
    void ReportProgress(int overall, int file);
    // The jobs' completions; any thread: the work is handed to the GUI thread.
    void OnUpdateDone();
    void OnLanguageDone(bool installed);

    bool updateMode = false;
    bool updateEnded = false;
    bool finalProgressShown = false;
    bool languageMode = false;
    wxString languageCode;
    bool languageInstalled = false;

    wxGauge* overallGauge = nullptr;
    wxGauge* fileGauge = nullptr;
    wxStaticText* overallLabel = nullptr;
    wxStaticText* fileLabel = nullptr;

    // How the process ends; a test replaces it to keep its own process.
    std::function<void(int exitCode)> endProcess;
    // The program folder whose main program is stopped and restarted (the updater's own user's).
    std::string programFolder;

private:
    void OnProgress(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void ShowProgress(int overall, int file);
    void RunOnGuiThread(std::function<void()> work);

    wxDECLARE_EVENT_TABLE();
};

class wxSingleInstanceChecker;

// Ends the process with `exitCode` once the job's thread and its last request have ended (each
// waited for a bounded time), without running the static destructors. The single-instance lock
// given to ReleaseAtProcessEnd is given up first, so that no stale lock greets the next updater.
[[noreturn]] void EndUpdaterProcess(int exitCode);
void ReleaseAtProcessEnd(wxSingleInstanceChecker* checker);

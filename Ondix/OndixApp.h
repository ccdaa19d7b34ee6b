// The application object of the main program: start-up with the command line and the one-shot
// modes, the single instance with the hand-off to the running one, the application commands the
// windows and the thread events use, and the ordered shut-down.
//
// Every member except `locale`, `instanceChecker` and `exitCode` is empty until OnInit fills it and
// is cleared by the shut-down step that takes it down. The windows are touched on the GUI thread
// only; ShowMessage is the one command that any thread may call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <wx/app.h>
#include <wx/string.h>

class AudioDuckingHelper;
class CaptureGraph;
class FirstPaintWatch;
class InstanceChannelServer;
class OndixAlert;
class OndixConductor;
class OndixDialog;
class OndixErrorDialog;
class OndixJoin;
class OndixLogin;
class OndixTaskBarIcon;
class OndixUpdateInfo;
class OndixVersionInfo;
class OndixViewer;
class ScreenFeatureController;
class wxLocale;
class wxSingleInstanceChecker;
class wxTimer;
class wxTimerEvent;

class OndixApp : public wxApp {
public:
    OndixApp();
    ~OndixApp() override;

    // The running application object, or null (also while another wxApp is the instance).
    static OndixApp* Get();

    // Start-up. False ends the process with -1 without running the main loop.
    bool OnInit() override;
    // Returns exitCode at once when it is not 0 (a one-shot mode succeeded); otherwise runs the
    // main loop and then returns exitCode.
    int OnRun() override;
    int OnExit() override;

    // ---- quit and shut-down ----------------------------------------------------------------------
    // Not forced: shows the exit question, whose OK runs Shutdown. Forced: shuts down at once, the
    // controller before the dialogs, the timer, ducking, main frame and tray icon.
    void Quit(bool force);
    void Shutdown();

    // ---- application commands ------------------------------------------------------------------
    // The single message box. Any thread; off the GUI thread the work is handed to the GUI thread
    // in call order. `text` is already translated; `information` picks the information picture.
    void ShowMessage(wxString text, bool information);
    void ShowDashboard();
    void RefreshAccountView();
    void ShowTrayMenu();
    // The tray menu has closed: `focusReturnWindow` gets the foreground and the keyboard focus back.
    void OnTrayMenuClosed();
    void ShowLogin();
    void AskLogout();
    void RequestOpenCamera();

    // A private message from another process of the same user (11025, 11026, 11027), run on the
    // GUI thread: handed to the main frame when it is the dashboard.
    std::intptr_t HandlePrivateMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

    // ---- update decision and updater launch --------------------------------------------------------
    // The start-up decision after the item manifest was downloaded (a pool thread).
    void HandleUpdateCheck(bool noUpdate);
    // Stops a running updater and starts a new one with "--update".
    void LaunchUpdater();
    // Thread event 4: a newer installer is on disk.
    void OfferUpdate(const wxString& installerPath, int mode);
    // The update question's OK.
    void AcceptUpdate(const wxString& installerPath);

    // ---- members ---------------------------------------------------------------------------------
    OndixConductor* mainFrame = nullptr;
    OndixAlert* indicator = nullptr;
    ScreenFeatureController* controller = nullptr;
    CaptureGraph* captureGraph = nullptr;
    OndixDialog* exitQuestion = nullptr;
    OndixLogin* loginDialog = nullptr;
    OndixDialog* logoutQuestion = nullptr;
    OndixErrorDialog* messageDialog = nullptr;
    wxTimer* sessionTimer = nullptr;
    OndixViewer* cameraWindow = nullptr;
    OndixJoin* joinDialog = nullptr;
    AudioDuckingHelper* audioDucking = nullptr;
    std::uint32_t mainThreadId = static_cast<std::uint32_t>(-1);
    std::uintptr_t focusReturnWindow = 0;
    wxLocale* locale = nullptr;
    std::int32_t exitCode = 0;
    OndixTaskBarIcon* trayIcon = nullptr;
    OndixVersionInfo* releaseNotes = nullptr;
    OndixUpdateInfo* updateQuestion = nullptr;
    wxSingleInstanceChecker* instanceChecker = nullptr;

    // Where the running instance listens for the private messages of a second start.
    std::unique_ptr<InstanceChannelServer> instanceChannel;
    // Waits for the dashboard's first paint at start (AfterDashboardOnScreen follows it).
    std::unique_ptr<FirstPaintWatch> firstPaintWatch;

private:
    bool RunOneShotMode(const wxString& option);
    void EndOneShotMode();
    bool HandOffToRunningInstance(bool easeOfAccess);
    // Starts listening on the single-instance channel; false when another instance holds its name.
    bool ClaimInstanceChannel();
    void SetUpTranslations();
    void StartLogonMode();
    void StartNormalMode(bool noUpdate);
    void StartSessionTimer();
    // What waits for the dashboard's first paint (or for the end of a start without it): the
    // toolkit's accessibility bridge, then the settings pages when idle.
    void AfterDashboardOnScreen();

    void ShowMessageNow(const wxString& text, bool information);
    // The installer could not be started: "update stopped" on the screen, then the forced quit.
    void QuitAfterUpdateStopped();
    void OnMessageOk();
    void OnLogoutConfirmed();
    void RefreshSession(wxTimerEvent& event);
    // Completions of the account requests: they run on the request library's pool threads and only
    // queue the thread event that the conductor answers on the GUI thread.
    static void OnGuestLoginAnswered();       // event 16
    static void OnStartupSessionRefreshed();  // event 17
    static void OnTimerSessionRefreshed();    // event 17
    static void OnLogoutAnswered();           // event 13
    void RaiseExitQuestionNow();
    void RunShutdownStep(int step);

    bool shutDown_ = false;  // the shut-down runs once
};

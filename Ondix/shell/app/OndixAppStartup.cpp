// OndixApp: the start-up (command line, one-shot modes, single instance, the two modes).
#include "OndixApp.h"

#include <langinfo.h>
#include <strings.h>

#include <chrono>
#include <clocale>
#include <cstring>

#include <wx/bmpbndl.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/snglinst.h>
#include <wx/thread.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "account/OndixAccount.h"
#include "camera/OndixViewer.h"
#include "features/controller/AudioDuckingHelper.h"
#include "features/panel/OndixAlert.h"
#include "features/panel/OndixMonPanel.h"
#include "features/controller/ScreenFeatureController.h"
#include "platform/core/desktop.h"
#include "platform/core/messages.h"
#include "platform/core/paths.h"
#include "platform/screen/windows.h"
#include "settings/OndixSettings.h"
#include "shell/app/AppLifetime.h"
#include "shell/app/FirstPaintWatch.h"
#include "shell/app/FontConfigAhead.h"
#include "shell/app/SettingsFileAhead.h"
#include "shell/config/ConfigKeys.h"
#include "shell/config/ConfigStore.h"
#include "shell/config/ConfigTempFiles.h"
#include "shell/app/InstanceChannel.h"
#include "shell/app/InstanceLock.h"
#include "shell/app/SettingsPagesWhenIdle.h"
#include "shell/app/ToolkitAccessibility.h"
#include "shell/windows/OndixDashboard.h"
#include "shell/windows/OndixDialog.h"
#include "shell/windows/OndixJoin.h"
#include "shell/windows/OndixLogin.h"
#include "shell/windows/OndixTaskBarIcon.h"
#include "shell/windows/OndixUpdateInfo.h"
#include "shell/windows/OndixVersionInfo.h"
#include "shell/windows/ResourceImages.h"
#include "shell/config/RegistryIntegration.h"
#include "shell/config/SettingsCopy.h"
#include "shell/app/StepTrace.h"
#include "shell/app/ThreadEvents.h"
#include "shell/windows/UpdaterProcess.h"
#include "shell/windows/VectorImagesAhead.h"
#include "shell/config/wxFileVersion.h"

namespace {

constexpr int kSessionRefreshMs = 300000;
// How long the start waits for the dashboard's first paint before it goes on; a paint that comes
// later is seen in the main loop.
constexpr std::chrono::milliseconds kDashboardPaintBound(500);
constexpr long kQuestionFlags = wxOK | wxCANCEL | wxICON_INFORMATION | wxSTAY_ON_TOP;
constexpr long kMessageFlags = wxOK | wxICON_ERROR | wxSTAY_ON_TOP;

template <class Dialog>
Dialog* StayingOnTop(Dialog* dialog) {
    dialog->SetWindowStyle(dialog->GetWindowStyle() | wxSTAY_ON_TOP);
    return dialog;
}

}  // namespace

OndixApp::OndixApp() {
    MarkApplicationAlive();
    // A setting that cannot be saved, or a settings file left unread, is told in the program's own
    // message dialog; what the start finds before the dialog exists is told once the main loop runs.
    SetConfigSaveFailureReporter([](const wxString& message) {
        OndixApp* app = OndixApp::Get();
        if (!app) return;
        if (wxThread::IsMain() && !app->messageDialog)
            app->CallAfter([app, copy = message.Clone()] { app->ShowMessage(copy, false); });
        else
            app->ShowMessage(message, false);
    });
}

OndixApp::~OndixApp() {
    SetConfigSaveFailureReporter(nullptr);
    MarkApplicationGone();
}

OndixApp* OndixApp::Get() { return dynamic_cast<OndixApp*>(wxApp::GetInstance()); }

bool OndixApp::OnInit() {
    platform::desktop()->setThreadDpiAwareness(platform::DpiAwareness::Unaware);

    bool easeOfAccess = false;
    bool noUpdate = false;
    if (argc > 1) {
        const wxString first = argv[1];
        if (first == "--ease-of-access") {
            easeOfAccess = true;
            if (IsUpdaterRunning()) return false;
        } else if (first == "--noupdate") {
            noUpdate = true;
        } else if (first == "--copy-settings" || first == "--logon-true" || first == "--logon-false") {
            return RunOneShotMode(first);
        }
    }

    if (!HandOffToRunningInstance(easeOfAccess)) return false;
    mainThreadId = platform::currentThreadId();

    const std::string desktopName = platform::desktop()->inputDesktopName();
    if (desktopName.empty()) return false;

    const std::string programFolder = platform::paths()->programFolder();
    if (!programFolder.empty()) wxSetWorkingDirectory(wxString::FromUTF8(programFolder));

    logonDesktopMode = easeOfAccess && ::strcasecmp(desktopName.c_str(), "winlogon") == 0;
    CreateConfigLock();
    ReadSettingsFileAhead();

    // The theme's SVG pictures are first needed by the settings window's controls; every path
    // from here waits for the thread before OnInit returns.
    LoadVectorImagesAhead();
    wxInitAllImageHandlers();
    SetUpTranslations();
    // The font configuration is read while the toolkit parses its theme at the first window.
    LoadFontConfigAhead();

    // What writes killed in the middle left beside the settings file.
    RemoveStaleConfigTempFiles(GetConfigFolder().utf8_string());

    try {
        if (logonDesktopMode)
            StartLogonMode();
        else
            StartNormalMode(noUpdate);
    } catch (int) {
        // The screen features could not be built: the start fails.
        FinishDecodingAhead();
        FinishLoadingVectorImagesAhead();
        FinishLoadingFontConfigAhead();
        FinishReadingSettingsFileAhead();
        return false;
    }
    const std::size_t picturesNotTaken = FinishDecodingAhead();
    FinishLoadingVectorImagesAhead();
    FinishLoadingFontConfigAhead();
    FinishReadingSettingsFileAhead();
    // Without a dashboard on the screen to wait for, what follows its first paint comes now.
    if (!firstPaintWatch) AfterDashboardOnScreen();
    TraceStep("pictures decoded ahead and not taken: " + std::to_string(picturesNotTaken));
    TraceStep(logonDesktopMode ? "started logon" : "started normal");
    return true;
}

int OndixApp::OnRun() {
    if (exitCode != 0) return exitCode;
    wxApp::OnRun();
    return exitCode;
}

int OndixApp::OnExit() {
    firstPaintWatch.reset();
    if (instanceChannel) instanceChannel->Stop();
    // The guard is a lock file here: give it up now rather than leave it to a stale-lock check.
    delete instanceChecker;
    instanceChecker = nullptr;
    SetThreadEventTarget(nullptr);
    MarkApplicationGone();
    return wxApp::OnExit();
}

bool OndixApp::RunOneShotMode(const wxString& option) {
    if (option == "--copy-settings") {
        const std::string source = GetUserConfigFolder().utf8_string() + "/Ondix.ini";
        const std::string target = platform::paths()->programFolder() + "/Ondix.ini";
        if (!CopySettingsForSignInScreen(source, target)) return false;
        EndOneShotMode();
        return true;
    }
    const bool on = option == "--logon-true";
    CreateConfigLock();
    SetLogonScreenRegistration(on);
    if (IsLogonScreenRegistered() != on) {
        DeleteConfigLock();
        return false;
    }
    EndOneShotMode();
    DeleteConfigLock();
    return true;
}

void OndixApp::EndOneShotMode() {
    exitCode = 1;
    mainFrame = new OndixConductor("Ondix", wxDefaultPosition, wxDefaultSize);
    SetThreadEventTarget(mainFrame);
    QueueThreadEvent(CONDUCTOR_EVT_EXIT, 1);  // never dispatched: OnRun returns 1 at once
}

bool OndixApp::HandOffToRunningInstance(bool easeOfAccess) {
    // The toolkit's default name and place: the application name and the login name, in the home folder.
    const wxString name = GetAppName() + '-' + wxGetUserId();
    const wxString home = wxGetHomeDir();
    // The checker tells a lock file that it cannot write (a full disk, a home folder that may not be
    // written) in a box of the toolkit's own words; the channel below answers for it then.
    wxLogNull quiet;
    instanceChecker = new wxSingleInstanceChecker;
    bool locked = instanceChecker->Create(name, home);
    bool anotherRuns = locked && instanceChecker->IsAnotherRunning();
    // The checker trusts the process id in its file; a crashed instance leaves its id behind.
    if (anotherRuns && RemoveStaleInstanceLock(wxFileName(home, name).GetFullPath().utf8_string())) {
        TraceStep("stale instance lock removed");
        delete instanceChecker;
        instanceChecker = new wxSingleInstanceChecker;
        locked = instanceChecker->Create(name, home);
        anotherRuns = locked && instanceChecker->IsAnotherRunning();
    }
    // The running instance holds the channel's name from here on for as long as it runs (the kernel
    // lets it go with the process): the guard that needs no disk, and the one that counts when an
    // instance started without its lock file.
    if (!anotherRuns && ClaimInstanceChannel()) return true;
    bool handedOver = false;
    if (!easeOfAccess) {
        InstanceMessage show;
        show.message = DASHBOARD_MSG_SHOW;
        handedOver = SendToRunningInstance(InstanceChannelName(), show);
    }
    // A name taken by no instance of this user (nothing answers as one) does not stop a start that
    // holds the lock file.
    if (!anotherRuns && locked && !handedOver && !easeOfAccess) {
        TraceStep("instance channel taken by another");
        return true;
    }
    delete instanceChecker;
    instanceChecker = nullptr;
    return false;
}

bool OndixApp::ClaimInstanceChannel() {
    instanceChannel = std::make_unique<InstanceChannelServer>();
    // Messages wait for the main loop; the main frame exists by then.
    if (instanceChannel->Start(
            InstanceChannelName(), [this](std::function<void()> work) { CallAfter(std::move(work)); },
            [this](const InstanceMessage& m) {
                return HandlePrivateMessage(m.message, static_cast<std::uintptr_t>(m.wParam),
                                            static_cast<std::intptr_t>(m.lParam));
            }))
        return true;
    instanceChannel.reset();
    return false;
}

void OndixApp::SetUpTranslations() {
    // A system language that this machine has no C locale for must not end in a message box.
    wxLogNull quiet;
    const wxString prefix = wxString::FromUTF8(platform::paths()->programFolder()) + "/locale";
    wxLocale::AddCatalogLookupPathPrefix(prefix);
    locale = new wxLocale;
    locale->Init(wxLANGUAGE_DEFAULT, wxLOCALE_LOAD_DEFAULT);
    if (!locale->AddCatalog("Ondix")) {
        delete locale;
        locale = new wxLocale;
        locale->Init(wxLANGUAGE_ENGLISH, wxLOCALE_LOAD_DEFAULT);
        locale->AddCatalog("Ondix");
    }
    // The message ids in the code are UTF-8 texts: they must read as such also where the system's
    // language has no locale of its own here (the C library then stays in plain ASCII).
    if (std::strcmp(::nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

void OndixApp::StartLogonMode() {
    mainFrame = new OndixConductor("Ondix", wxDefaultPosition, wxDefaultSize);
    SetThreadEventTarget(mainFrame);
    SetTopWindow(mainFrame);
    SetExitOnFrameDelete(false);

    audioDucking = AudioDuckingHelper::GetInstance();
    audioDucking->Apply(GetAudioDuckingMode());
    CreateSettingsWindowWithoutPages();
    OndixMonPanel::GetInstance();
    OndixAccount* account = GetAccount();
    indicator = new OndixAlert(nullptr, 0, wxDefaultPosition, wxSize(480, 480));
    controller = ScreenFeatureController::GetInstance();
    if (account->HasUserSession()) account->GetUserInfo(AccountCompletion(), false);
    StartSessionTimer();
}

void OndixApp::StartNormalMode(bool noUpdate) {
    if (IsLegacyAutostartPresent()) {
        SetStartAtSignIn(true);
        RemoveLegacyAutostart();
    }
    const platform::WindowHandle previousForeground = platform::windows()->foregroundWindow();
    // The pictures of the windows built before the dashboard is shown are decoded on another core
    // while the tray icon is set up, in the order the windows load them.
    std::vector<wxString> pictures = OndixDashboard::ImageNames();
    for (const auto& more : {OndixSettings::ImageNames(), OndixMonPanel::ImageNames(), OndixDialog::ImageNames(),
                             OndixDialog::ImageNames(), OndixDialog::ImageNames()})  // three dialogs
        pictures.insert(pictures.end(), more.begin(), more.end());
    DecodeHalfSizeImagesAhead(pictures);

    trayIcon = new OndixTaskBarIcon(this);
    wxBitmap iconBitmap;
    iconBitmap.CopyFromIcon(LoadAppIcon());
    if (!trayIcon->SetIcon(wxBitmapBundle::FromBitmap(iconBitmap), "Ondix")) wxLogError("Could not set icon.");

    auto* dashboard = new OndixDashboard("Ondix", wxDefaultPosition, wxSize(800, 600));
    dashboard->Centre(wxBOTH);
    mainFrame = dashboard;
    SetThreadEventTarget(mainFrame);
    SetTopWindow(mainFrame);
    SetExitOnFrameDelete(false);  // the program ends through the shut-down only

    audioDucking = AudioDuckingHelper::GetInstance();
    audioDucking->Apply(GetAudioDuckingMode());
    // The settings pages are built once the dashboard is on the screen (or when first needed).
    CreateSettingsWindowWithoutPages();
    OndixMonPanel::GetInstance();

    exitQuestion = StayingOnTop(new OndixDialog(nullptr, _("종료_질문"), _("Ondix"), kQuestionFlags));
    logoutQuestion = StayingOnTop(new OndixDialog(nullptr, _("정말로그아웃하시겠습니까"), _("Ondix"), kQuestionFlags));
    messageDialog = StayingOnTop(new OndixErrorDialog(nullptr, wxString(), _("Ondix"), kMessageFlags));
    loginDialog = StayingOnTop(new OndixLogin(nullptr));
    joinDialog = StayingOnTop(new OndixJoin(loginDialog));
    releaseNotes = StayingOnTop(new OndixVersionInfo(mainFrame));
    updateQuestion = StayingOnTop(new OndixUpdateInfo(mainFrame));

    if (GetHideOnStartup()) {
        // The window the user was in keeps the foreground and the keyboard focus.
        if (previousForeground) platform::windows()->activate(previousForeground);
    } else {
        ShowDashboard();
        // The dashboard reaches the screen before the rest of the start is done.
        firstPaintWatch = std::make_unique<FirstPaintWatch>(dashboard, [this] {
            TraceStep("dashboard painted");
            AfterDashboardOnScreen();
        });
        firstPaintWatch->WaitForPaint(kDashboardPaintBound);
    }
    SetScreenReaderState(true);

    OndixAccount* account = GetAccount();
    captureGraph = CaptureGraph::Create();
    indicator = new OndixAlert(nullptr, 0, wxDefaultPosition, wxSize(480, 480));
    controller = ScreenFeatureController::GetInstance();

    // The completions run on pool threads and only queue a thread event on the main frame.
    if (account->HasUserSession())
        account->GetUserInfo(&OndixApp::OnStartupSessionRefreshed, false);
    else
        account->LoginAsGuest(&OndixApp::OnGuestLoginAnswered);

    StartSessionTimer();

    if (GetVersion().empty()) {
        wxFileVersion version;
        version.Open();
        SetVersion(version.GetProductVersionText());
    }

    account->CheckLatestVersion(
        [account, noUpdate] {
            account->DownloadItemList([noUpdate] {
                if (OndixApp* app = OndixApp::Get()) app->HandleUpdateCheck(noUpdate);
            });
        },
        false);
}

void OndixApp::AfterDashboardOnScreen() {
    StartToolkitAccessibility();
    BuildSettingsPagesWhenIdle();
}

void OndixApp::StartSessionTimer() {
    sessionTimer = new wxTimer(this);
    Bind(wxEVT_TIMER, &OndixApp::RefreshSession, this, sessionTimer->GetId());
    sessionTimer->Start(kSessionRefreshMs);
}

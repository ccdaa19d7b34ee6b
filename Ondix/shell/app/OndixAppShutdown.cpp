// OndixApp: the quit request with its exit question, and the ordered shut-down.
#include "OndixApp.h"

#include <chrono>
#include <string>
#include <system_error>
#include <thread>

#include <wx/taskbar.h>
#include <wx/timer.h>

#include "camera/OndixViewer.h"
#include "features/controller/AudioDuckingHelper.h"
#include "features/panel/OndixAlert.h"
#include "features/panel/OndixMonPanel.h"
#include "features/controller/ScreenFeatureController.h"
#include "settings/OndixSettings.h"
#include "shell/app/AppLifetime.h"
#include "shell/config/ConfigStore.h"
#include "shell/app/OndixConductor.h"
#include "shell/windows/OndixDialog.h"
#include "shell/windows/OndixJoin.h"
#include "shell/windows/OndixLogin.h"
#include "shell/windows/OndixTaskBarIcon.h"
#include "shell/windows/OndixUpdateInfo.h"
#include "shell/windows/OndixVersionInfo.h"
#include "shell/config/RegistryIntegration.h"
#include "shell/app/StepTrace.h"
#include "shell/app/ThreadEvents.h"

namespace {

// The steps of the shut-down (numbered as RunShutdownStep knows them), in the two orders.
constexpr int kOrderlySteps[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
// Forced: the screen panel and settings window first, the controller before the dialogs, the
// timer, ducking, main frame and tray icon last.
constexpr int kForcedSteps[] = {1, 2, 9, 10, 7, 8, 11, 12, 13, 3, 4, 5, 6, 14, 15, 16};

constexpr std::chrono::milliseconds kExitQuestionDelay(70);

template <class Window>
void CloseIfShown(Window*& window) {
    if (window && window->IsShown()) window->Close();
    window = nullptr;
}

}  // namespace

void OndixApp::Quit(bool force) {
    if (force) {
        if (shutDown_) return;
        shutDown_ = true;
        for (int step : kForcedSteps) RunShutdownStep(step);
        return;
    }
    if (!exitQuestion) return;
    exitQuestion->Centre(wxBOTH);
    if (!exitQuestion->IsShown()) {
        exitQuestion->resultCallback = [this] { Shutdown(); };
        exitQuestion->Raise();
        exitQuestion->Show();
        exitQuestion->SetFocus();
    } else {
        exitQuestion->Raise();
        exitQuestion->SetFocus();
    }
    exitQuestion->Hide();
    // Shown for good a moment later, from a thread that only waits and hands the work over.
    try {
        std::thread([] {
            std::this_thread::sleep_for(kExitQuestionDelay);
            RunOnGuiThreadIfAlive([] {
                if (OndixApp* app = OndixApp::Get()) app->RaiseExitQuestionNow();
            });
        }).detach();
    } catch (const std::system_error&) {
        RaiseExitQuestionNow();  // no thread to be had: show it at once
    }
}

void OndixApp::RaiseExitQuestionNow() {
    if (!exitQuestion) return;  // the shut-down ran in the meantime
    exitQuestion->Raise();
    exitQuestion->Show();
    exitQuestion->SetFocus();
    TraceStep("exit question shown");
}

void OndixApp::Shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    for (int step : kOrderlySteps) RunShutdownStep(step);
}

void OndixApp::RunShutdownStep(int step) {
    TraceStep("shutdown " + std::to_string(step));
    switch (step) {
    case 1:  // the camera window; its close handler releases the camera and clears cameraWindow
        if (cameraWindow) cameraWindow->Close(true);
        cameraWindow = nullptr;
        break;
    case 2:
        if (GestureBridgeExists()) ReleaseGestureBridge();
        break;
    case 3:
        if (sessionTimer) {
            if (sessionTimer->IsRunning()) sessionTimer->Stop();
            delete sessionTimer;
            sessionTimer = nullptr;
        }
        break;
    case 4:
        if (audioDucking) {
            audioDucking->Apply(0);
            audioDucking->mainWindow = 0;  // later declarations do nothing
            audioDucking = nullptr;
        }
        break;
    case 5:  // the dashboard only hides; a bare conductor is destroyed
        if (mainFrame) {
            OndixConductor* frame = mainFrame;
            mainFrame = nullptr;
            SetThreadEventTarget(nullptr);  // later thread events are dropped
            frame->Close(true);
        }
        break;
    case 6:
        if (trayIcon) {
            trayIcon->RemoveIcon();
            trayIcon->Destroy();  // deleted by the toolkit when it is idle
            trayIcon = nullptr;
        }
        break;
    case 7:
        captureGraph = nullptr;  // the capture objects stay until the process ends
        break;
    case 8:
        if (controller) {
            controller->Close();
            controller = nullptr;
        }
        break;
    case 9:
        OndixMonPanel::DestroyInstance();
        break;
    case 10:
        DestroySettingsWindow();
        break;
    case 11:
        CloseIfShown(joinDialog);
        CloseIfShown(loginDialog);
        CloseIfShown(logoutQuestion);
        CloseIfShown(messageDialog);
        break;
    case 12:
        if (indicator) {
            if (indicator->hideTimer.IsRunning()) indicator->hideTimer.Stop();
            if (indicator->IsShown()) indicator->Hide();
            indicator = nullptr;
        }
        break;
    case 13:
        CloseIfShown(releaseNotes);
        CloseIfShown(updateQuestion);
        CloseIfShown(exitQuestion);
        break;
    case 14:
        SetScreenReaderState(false);
        break;
    case 15:
        DeleteConfigLock();  // nothing reads or writes a setting after this
        break;
    case 16:
        if (wxThread::IsMain())
            Exit();  // leaves the main loop; without one the process ends with -1
        else
            CallAfter([this] { ExitMainLoop(); });
        break;
    default:
        break;
    }
}

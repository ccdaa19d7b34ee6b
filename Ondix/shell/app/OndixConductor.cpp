/*
 * Turns numbered thread events into actions on the program's windows and screen features. The
 * constructor binds the event type to OnThreadEvent, whose first switch finishes and returns for
 * each number it lists; what is left goes on to a second switch that calls the app's controller.
 * The camera, account and session methods fetch the app again and do nothing without one. The
 * toggling actions share the app's focusReturnWindow, which they set before they hide, raise or
 * close a window.
 */
#include "shell/app/OndixConductor.h"

#include <string>
#include <system_error>
#include <typeinfo>

#include <wx/clipbrd.h>
#include <wx/intl.h>
#include <wx/thread.h>

#include "OndixApp.h"
#include "account/OndixAccount.h"
#include "camera/OndixViewer.h"
#include "features/panel/OndixAlert.h"
#include "features/panel/OndixMonPanel.h"
#include "features/controller/ScreenFeatureController.h"
#include "platform/screen/screen.h"
#include "platform/screen/windows.h"
#include "reader/readers/TextQueueReading.h"
#include "settings/OndixSettings.h"
#include "shell/windows/OndixDashboard.h"
#include "shell/windows/OndixDialog.h"
#include "shell/windows/OndixJoin.h"
#include "shell/windows/OndixLogin.h"
#include "shell/windows/ShowSequence.h"
#include "shell/app/StepTrace.h"
#include "shell/app/ThreadEvents.h"

namespace {

// Compares the dynamic type, so a bare conductor or a class derived further from the dashboard
// gives null, and the static_cast runs only on an exact match.
OndixDashboard* ExactDashboard(OndixConductor* frame) {
    if (!frame || typeid(*frame) != typeid(OndixDashboard)) return nullptr;
    return static_cast<OndixDashboard*>(frame);
}

}  // namespace

// On true the caller owes the unlock; OpenCameraWindow passes that duty to a lock_guard.
bool TryLockConductor(std::mutex& mutex) { return mutex.try_lock(); }

OndixConductor::OndixConductor(const wxString& title, const wxPoint& pos, const wxSize& size)
    : OndixFrame(nullptr, title, pos, size) {
    // Bound without an id, so thread events of any number arrive here and are told apart in
    // OnThreadEvent. Binding does not route events by itself: SetThreadEventTarget must also name
    // this frame.
    Bind(wxEVT_THREAD, &OndixConductor::OnThreadEvent, this);
}

OndixConductor::~OndixConductor() = default;

void OndixConductor::OnThreadEvent(wxThreadEvent& event) {
    // Window calls below belong to the GUI thread, so a direct call from another thread ends
    // before it touches one.
    if (!wxThread::IsMain()) return;
    const int id = event.GetId();
    // Written before the app is looked up, so an event is traced even if it is then dropped.
    // Number 33 queued with value 2 gives "event 33 2"; an event queued without a value shows 0.
    TraceStep("event " + std::to_string(id) + " " + std::to_string(event.GetInt()));
    OndixApp* app = OndixApp::Get();
    if (!app) return;
    ScreenFeatureController* controller = app->controller;

    switch (id) {
    case CONDUCTOR_EVT_QUIT:
    case CONDUCTOR_EVT_QUIT_ALIAS:
        // Without an exitQuestion the event is ignored, and Quit is not called.
        if (!app->exitQuestion) return;
        app->focusReturnWindow = NativeHandleOf(app->exitQuestion);
        app->Quit(false);
        return;
    case CONDUCTOR_EVT_RUN_UPDATER:
        app->LaunchUpdater();
        return;
    case CONDUCTOR_EVT_INSTALLER_READY:
        // Needs both the text and the value, so it has to be queued with the overload that carries
        // the two.
        app->OfferUpdate(event.GetString(), event.GetInt());
        return;
    case CONDUCTOR_EVT_SHOW_TRAY_MENU:
        app->ShowTrayMenu();
        return;
    case CONDUCTOR_EVT_TOGGLE_DASHBOARD: {
        app->focusReturnWindow = NativeHandleOf(app->mainFrame);
        OndixDashboard* dashboard = ExactDashboard(app->mainFrame);
        // Hides only a dashboard that is both shown and in front. One that is hidden or behind
        // another window goes to ShowDashboard, as does a main frame that is not exactly a
        // dashboard.
        if (dashboard && dashboard->IsShown() && IsForegroundWindow(dashboard))
            dashboard->Hide();
        else
            app->ShowDashboard();
        return;
    }
    case CONDUCTOR_EVT_TOGGLE_SETTINGS: {
        // Only looks the window up: when none exists the event does nothing, and none is built for
        // it.
        OndixSettings* settings = ExistingSettingsWindow();
        if (!settings) return;
        app->focusReturnWindow = NativeHandleOf(settings);
        if (IsForegroundWindow(settings)) {
            settings->Hide();
            return;
        }
        // Both lambdas hold the raw pointer, so the window has to be alive whenever they run.
        BringWindowForward(settings, [settings] { settings->FocusDefaultControl(); },
                           [settings] { settings->ReloadCurrentPage(); });
        return;
    }
    case CONDUCTOR_EVT_TOGGLE_SCREEN_PANEL: {
        OndixMonPanel* panel = OndixMonPanel::GetExisting();
        if (!panel) return;
        app->focusReturnWindow = NativeHandleOf(panel);
        // Same toggle as for the settings: in front it is hidden, otherwise it is brought forward
        // and its state refreshed.
        if (IsForegroundWindow(panel)) {
            panel->Hide();
            return;
        }
        BringWindowForward(panel, [panel] { panel->FocusDefaultControl(); }, [panel] { panel->RefreshState(); });
        return;
    }
    case CONDUCTOR_EVT_REFRESH_SCREEN_PANEL:
        if (OndixMonPanel* panel = OndixMonPanel::GetExisting()) panel->RefreshState();
        return;
    case CONDUCTOR_EVT_OPEN_CAMERA:
        OpenCameraWindow(false);
        return;
    case CONDUCTOR_EVT_TOGGLE_CAMERA:
        OpenCameraWindow(true);
        return;
    case CONDUCTOR_EVT_LOGIN_DONE:
        // Fields are cleared before Close, while the dialog surely still exists. The refresh after
        // this block runs even when no dialog was open.
        if (app->loginDialog && app->loginDialog->IsShown()) {
            app->loginDialog->ClearFields();
            app->loginDialog->Close();
        }
        RefreshAccountAndViews();
        return;
    case CONDUCTOR_EVT_SESSION_RESET:
        ResetSession();
        return;
    case CONDUCTOR_EVT_REGISTRATION_DONE:
        // Unlike the login case this does not ask whether the dialog is shown, and the message
        // below appears with or without a dialog.
        if (app->joinDialog) {
            app->joinDialog->ClearFields();
            app->joinDialog->Close();
        }
        app->ShowMessage(_("이메일인증요청"), false);
        return;
    case CONDUCTOR_EVT_EXIT:
        // Stored before Exit is called, so the code is in place however the shutdown proceeds.
        app->exitCode = event.GetInt();
        app->Exit();
        return;
    case CONDUCTOR_EVT_GUEST_LOGIN_DONE:
        app->RefreshAccountView();
        return;
    case CONDUCTOR_EVT_SESSION_REFRESHED:
        RefreshAccountAndViews();
        return;
    case CONDUCTOR_EVT_UPDATE_STATE:
        // The state is passed on only to a visible settings window; for a hidden or absent one
        // this event's value is dropped.
        if (OndixSettings* settings = ExistingSettingsWindow())
            if (settings->IsShown()) settings->ShowUpdateState(event.GetInt());
        return;
    case CONDUCTOR_EVT_SHOW_INDICATOR:
        if (app->indicator) app->indicator->ShowState(event.GetInt());
        return;
    case CONDUCTOR_EVT_CENTRE_FOREGROUND_WINDOW:
        CentreForegroundWindow();
        return;
    case CONDUCTOR_EVT_COPY_TEXT:
        CopyTextToClipboard(event.GetString());
        return;
    case CONDUCTOR_EVT_READ_TEXT_QUEUE:
        ProcessTextQueue();
        return;
    default:
        break;
    }

    // 19-41: the controller's display operations.
    if (!controller) return;
    switch (id) {
    case CONDUCTOR_EVT_POINTER_HIGHLIGHT_START: controller->StartPointerHighlight(); break;
    case CONDUCTOR_EVT_POINTER_HIGHLIGHT_STOP: controller->StopPointerHighlight(); break;
    // The payload is read as a wxPoint, so the event must come from the QueueThreadEvent overload
    // that takes a point. The same holds for placing the larger text.
    case CONDUCTOR_EVT_POINTER_HIGHLIGHT_MOVE: controller->MovePointerHighlight(event.GetPayload<wxPoint>()); break;
    case CONDUCTOR_EVT_CARET_HIGHLIGHT_STOP: controller->StopCaretHighlight(); break;
    case CONDUCTOR_EVT_LARGER_TEXT_SHOW: controller->ShowLargerTextWindow(); break;
    case CONDUCTOR_EVT_LARGER_TEXT_HIDE: controller->HideLargerTextWindow(); break;
    case CONDUCTOR_EVT_LARGER_TEXT_PLACE: controller->PlaceLargerText(event.GetPayload<wxPoint>()); break;
    case CONDUCTOR_EVT_LARGER_TEXT_SET:
        controller->ShowLargerText(event.GetString().ToStdWstring(), 0, -1, std::wstring(), true, false);
        break;
    case CONDUCTOR_EVT_LARGER_TEXT_NEXT_COLOURS: controller->NextLargerTextColours(); break;
    case CONDUCTOR_EVT_LARGER_TEXT_FONT_UP: controller->EnlargeLargerTextFont(); break;
    case CONDUCTOR_EVT_LARGER_TEXT_FONT_DOWN: controller->ReduceLargerTextFont(); break;
    case CONDUCTOR_EVT_LARGER_TEXT_SCROLL_UP: controller->ScrollLargerTextUp(); break;
    case CONDUCTOR_EVT_LARGER_TEXT_SCROLL_DOWN: controller->ScrollLargerTextDown(); break;
    case CONDUCTOR_EVT_MAGNIFIER_START: controller->StartMagnifier(event.GetInt()); break;
    case CONDUCTOR_EVT_MAGNIFIER_STOP: controller->StopMagnifierHost(); break;
    case CONDUCTOR_EVT_MAGNIFIER_REFRESH_FILTER: controller->RefreshMagnifierFilter(); break;
    case CONDUCTOR_EVT_MAGNIFIER_NEXT_POINTER: controller->CycleMagnifierPointer(); break;
    case CONDUCTOR_EVT_MAGNIFIER_NEXT_COLOUR: controller->CycleMagnifierColour(); break;
    case CONDUCTOR_EVT_MAGNIFIER_ZOOM_IN: controller->ZoomMagnifierIn(); break;
    case CONDUCTOR_EVT_MAGNIFIER_ZOOM_OUT: controller->ZoomMagnifierOut(); break;
    case CONDUCTOR_EVT_MAGNIFIER_LENS_GROW: controller->GrowMagnifierLens(); break;
    case CONDUCTOR_EVT_MAGNIFIER_LENS_SHRINK: controller->ShrinkMagnifierLens(); break;
    default: break;  // 22 and numbers outside 1-45
    }
}

// With toggle false, a window already in front is left as it is; with toggle true it is closed. In
// both modes a missing window is created, and one behind others is brought forward.
void OndixConductor::OpenCameraWindow(bool toggle) {
    OndixApp* app = OndixApp::Get();
    if (!app) return;
    if (!TryLockConductor(viewerMutex)) return;  // a request is being handled already
    // Adopts the mutex already locked above, so each return below releases it; locking it again
    // here would be wrong.
    std::lock_guard<std::mutex> held(viewerMutex, std::adopt_lock);

    OndixViewer* viewer = app->cameraWindow;
    if (!viewer) {
        viewer = OndixViewer::GetInstance();
        // Stored on the app so that the next request takes the path for an existing window, and so
        // that ResetSession can close it.
        app->cameraWindow = viewer;
        app->focusReturnWindow = NativeHandleOf(viewer);
        viewer->Raise();
        viewer->Show();
        viewer->RefreshButtons();
        viewer->SetFocus();
        // Camera errors and the model update offer belong to this first opening; bringing an
        // existing window forward repeats neither.
        if (viewer->cameraError != 0) viewer->ShowCameraError();
        viewer->OfferAiModelUpdate();
        return;
    }
    app->focusReturnWindow = NativeHandleOf(viewer);
    // A window still being built or already closing is neither closed again nor raised.
    const bool usable = viewer->constructed && !viewer->closing;
    if (IsForegroundWindow(viewer)) {
        // The true argument forces the close: the window's close handler cannot veto it.
        if (toggle && usable) viewer->Close(true);
        return;
    }
    if (!usable) return;
    // Restored first, since raising alone does not undo minimising.
    if (viewer->IsIconized()) viewer->Iconize(false);
    viewer->Raise();
    viewer->Show();
    viewer->RefreshButtons();
    viewer->SetFocus();
}

// Shared by the login and session-refreshed events. The panel is refreshed even when hidden, but
// the settings page is reloaded only while its window is shown.
void OndixConductor::RefreshAccountAndViews() {
    OndixApp* app = OndixApp::Get();
    if (!app) return;
    app->RefreshAccountView();
    if (OndixMonPanel* panel = OndixMonPanel::GetExisting()) panel->RefreshState();
    if (OndixSettings* settings = ExistingSettingsWindow())
        if (settings->IsShown()) settings->ReloadCurrentPage();
}

// Closes the camera, switches the features off, redraws the views and only then starts the guest
// login, with a default-constructed completion. The views are therefore refreshed before that
// login is requested.
void OndixConductor::ResetSession() {
    OndixApp* app = OndixApp::Get();
    if (!app) return;
    if (app->cameraWindow) app->cameraWindow->Close(true);
    if (ScreenFeatureController* controller = app->controller) {
        // All four flags are cleared before the first Off call, so none of those calls runs while
        // another feature is still marked as on.
        controller->highlightOn = false;
        controller->magnifierOn = false;
        controller->largerTextOn = false;
        controller->voiceOn = false;
        // The switches store the features as off; no indicator.
        controller->VoiceOff(true, false);
        controller->LargerTextOff(false);
        controller->MagnifierOff(false);
        controller->HighlightOff(false);
    }
    app->RefreshAccountView();
    if (OndixMonPanel* panel = OndixMonPanel::GetExisting()) panel->RefreshState();
    if (OndixSettings* settings = ExistingSettingsWindow())
        if (settings->IsShown()) settings->ReloadCurrentPage();
    GetAccount()->LoginAsGuest(AccountCompletion());
}

// Moves the foreground window so that its middle lies under the mouse pointer; its size is not
// changed. Any failed query for the window, its rectangle or the pointer leaves it where it is.
void OndixConductor::CentreForegroundWindow() {
    auto windows = platform::windows();
    const platform::WindowHandle window = windows->foregroundWindow();
    if (!window) return;
    platform::WindowState state = platform::WindowState::Normal;
    // A window known to be in another state than normal is left alone. If the state cannot be
    // read, the move goes ahead as for a normal window.
    if (windows->windowState(window, state) && state != platform::WindowState::Normal) return;
    platform::Rect rect;
    if (!windows->windowRect(window, rect)) return;
    // With the pointer at (500, 400) and a window of 301 by 200, the new corner is (500 - 150, 400
    // - 100) = (350, 300). Near the left or top screen edge the result can be negative, and it is
    // not clamped here.
    platform::Point cursor;
    if (!platform::screen()->cursorPosition(cursor)) return;
    // Integer halves, the remainder dropped toward zero.
    windows->setPosition(window, {cursor.x - rect.width() / 2, cursor.y - rect.height() / 2});
}

void OndixConductor::CopyTextToClipboard(const wxString& text) {
    // If the clipboard cannot be opened the text is dropped without a message or a retry.
    if (!wxTheClipboard->Open()) return;
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    wxTheClipboard->SetData(new wxTextDataObject(text));
    wxTheClipboard->Close();
}

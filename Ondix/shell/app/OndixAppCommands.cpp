// OndixApp: the commands the windows, the tray menu and the thread events use.
#include "OndixApp.h"

#include <typeinfo>

#include <wx/menu.h>
#include <wx/thread.h>
#include <wx/timer.h>

#include "account/OndixAccount.h"
#include "platform/screen/windows.h"
#include "settings/OndixSettings.h"
#include "shell/windows/OndixDashboard.h"
#include "shell/windows/OndixDialog.h"
#include "shell/windows/OndixLogin.h"
#include "shell/windows/OndixTaskBarIcon.h"
#include "shell/windows/ShowSequence.h"
#include "shell/app/StepTrace.h"
#include "shell/app/ThreadEvents.h"

namespace {

// The dashboard when it is the main frame (its exact class), else null.
OndixDashboard* DashboardOf(OndixConductor* frame) {
    // A bare OndixConductor, the main frame of the logon mode, gives null here, so the dashboard
    // commands do nothing there. The exact match makes the cast below valid.
    if (!frame || typeid(*frame) != typeid(OndixDashboard)) return nullptr;
    return static_cast<OndixDashboard*>(frame);
}

}  // namespace

// May be called from any thread. The clone gives the queued call a text of its own, so the two
// threads share no string buffer.
void OndixApp::ShowMessage(wxString text, bool information) {
    if (!wxThread::IsMain()) {
        // Handed to the GUI thread; calls keep their order there.
        CallAfter([this, copy = text.Clone(), information] { ShowMessageNow(copy, information); });
        return;
    }
    ShowMessageNow(text, information);
}

void OndixApp::ShowMessageNow(const wxString& text, bool information) {
    // The dialog exists only in the normal mode, from its creation until the shut-down clears the
    // pointer; outside that time the message is dropped.
    if (!messageDialog) return;
    TraceStep("message " + text.utf8_string());
    // OnTrayMenuClosed reads the same field, so if a message is shown while the tray menu is open,
    // closing the menu activates this dialog and not the window used before.
    focusReturnWindow = NativeHandleOf(messageDialog);
    messageDialog->Centre(wxBOTH);
    if (!messageDialog->IsShown()) {
        messageDialog->SetMessage(text, information);
        messageDialog->Raise();
        messageDialog->Show();
        messageDialog->SetFocus();
        messageDialog->resultCallback = [this] { OnMessageOk(); };
    } else {
        // A later message replaces the one on the screen, always with the error picture.
        messageDialog->Raise();
        messageDialog->SetMessage(text, false);
        messageDialog->SetFocus();
    }
}

void OndixApp::OnMessageOk() {
    // Hidden, not closed, so the same dialog serves the next message.
    if (messageDialog && messageDialog->IsShown()) messageDialog->Hide();
}

void OndixApp::ShowDashboard() {
    OndixDashboard* dashboard = DashboardOf(mainFrame);
    if (!dashboard) return;
    // Read before the window is brought forward, since afterwards it would no longer tell a first
    // showing from a raise.
    const bool wasHidden = !dashboard->IsShown();
    BringWindowForward(dashboard, [dashboard] { dashboard->FocusDefaultControl(); },
                       [dashboard] { dashboard->RefreshAccountArea(); });
    TraceStep(wasHidden ? "dashboard shown" : "dashboard raised");
}

void OndixApp::RefreshAccountView() {
    if (OndixDashboard* dashboard = DashboardOf(mainFrame)) dashboard->RefreshAccountArea();
}

void OndixApp::ShowTrayMenu() {
    if (!trayIcon) return;
    // Noted before the menu pops up, while the window the user was working in still has the
    // foreground.
    focusReturnWindow = platform::windows()->foregroundWindow();
    wxMenu* menu = trayIcon->CreatePopupMenu();
    menu->Bind(wxEVT_MENU_OPEN, [](wxMenuEvent& event) {
        TraceStep("tray menu opened");
        event.Skip();
    });
    // Runs while PopupMenu is still active, so the focus goes back before the menu is deleted
    // below.
    menu->Bind(wxEVT_MENU_CLOSE, [this](wxMenuEvent& event) {
        OnTrayMenuClosed();
        event.Skip();
    });
    trayIcon->PopupMenu(menu);  // returns once the menu has closed
    delete menu;
}

void OndixApp::OnTrayMenuClosed() {
    if (focusReturnWindow) platform::windows()->activate(focusReturnWindow);
}

// A call while the dialog is already open just centres, raises and focuses it again.
void OndixApp::ShowLogin() {
    if (!loginDialog) return;
    loginDialog->Centre(wxBOTH);
    loginDialog->Raise();
    if (!loginDialog->IsShown()) loginDialog->Show();
    loginDialog->SetFocus();
}

// Asks first; the logout itself starts in OnLogoutConfirmed, through the callback set here.
void OndixApp::AskLogout() {
    if (!logoutQuestion) return;
    logoutQuestion->Centre(wxBOTH);
    logoutQuestion->Raise();
    if (!logoutQuestion->IsShown()) {
        logoutQuestion->Show();
        logoutQuestion->SetFocus();
        logoutQuestion->resultCallback = [this] { OnLogoutConfirmed(); };
    } else {
        logoutQuestion->SetFocus();
    }
}

void OndixApp::OnLogoutConfirmed() {
    if (logoutQuestion) logoutQuestion->Close(true);
    // The answer comes later through OnLogoutAnswered, which queues the session reset for the main
    // frame.
    GetAccount()->Logout(&OndixApp::OnLogoutAnswered);
}

void OndixApp::RequestOpenCamera() { QueueThreadEvent(CONDUCTOR_EVT_OPEN_CAMERA); }

// Called by the session timer every 300000 ms, that is 5 minutes. Without a user session the tick
// does nothing.
void OndixApp::RefreshSession(wxTimerEvent&) {
    OndixAccount* account = GetAccount();
    if (account->HasUserSession())
        account->GetUserInfo(&OndixApp::OnTimerSessionRefreshed, true);
}

// These completions run on pool threads, so they touch no window and no member and just queue an
// event. An answer that comes after the shut-down has cleared the event target is dropped.
void OndixApp::OnGuestLoginAnswered() { QueueThreadEvent(CONDUCTOR_EVT_GUEST_LOGIN_DONE); }
void OndixApp::OnStartupSessionRefreshed() { QueueThreadEvent(CONDUCTOR_EVT_SESSION_REFRESHED); }
void OndixApp::OnTimerSessionRefreshed() { QueueThreadEvent(CONDUCTOR_EVT_SESSION_REFRESHED); }
void OndixApp::OnLogoutAnswered() { QueueThreadEvent(CONDUCTOR_EVT_SESSION_RESET); }

// Reached from the instance channel through CallAfter, so it runs on the GUI thread. The return
// value is what the second start receives as its answer; 0 also stands for a window that does not
// exist.
std::intptr_t OndixApp::HandlePrivateMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    // The settings window's own message goes to that window; the others to the main frame.
    if (message == SETTINGS_MSG_RELOAD) {
        OndixSettings* settings = ExistingSettingsWindow();
        return settings ? settings->HandleWindowMessage(message, wParam, lParam) : 0;
    }
    return mainFrame ? mainFrame->HandleWindowMessage(message, wParam, lParam) : 0;
}

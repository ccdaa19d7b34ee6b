/*
 * Turns clicks on the tray icon and its menu into calls on the app object or on the windows
 * themselves. The constructor ties each menu id to a handler once, while CreatePopupMenu makes a
 * new menu for each opening, so the ids are the only link between the two. Opening, camera,
 * sign-in, sign-out and quitting go through the app pointer; the screen panel and the settings
 * window are fetched and brought forward directly.
 */
#include "shell/windows/OndixTaskBarIcon.h"

#include <wx/intl.h>
#include <wx/menu.h>

#include "OndixApp.h"
#include "account/OndixAccount.h"
#include "features/panel/OndixMonPanel.h"
#include "settings/OndixSettings.h"
#include "shell/windows/MenuShortcutText.h"
#include "shell/windows/OndixFrame.h"
#include "shell/windows/ShowSequence.h"

namespace {

// "%s" is the translated text and the letter after "&" the access key; the hot-key name stands in
// the shortcut column (the keys themselves belong to the keyboard hook).
void AppendItem(wxMenu* menu, int id, const char* format, const wxString& text, const char* hotKey = "") {
    // For example, "%s(&F)" with "Ondix열기" gives "Ondix열기(&F)". Keeping the access key outside the
    // translated text gives the same key in every language.
    AppendItemWithShortcutText(menu, id, wxString::Format(format, text), hotKey);
}

}  // namespace

// The app pointer is borrowed, not owned. The handlers that use it test it first, so with a null
// app those items do nothing.
OndixTaskBarIcon::OndixTaskBarIcon(OndixApp* application) : app(application) {
    Bind(wxEVT_MENU, &OndixTaskBarIcon::OnMenuOpen, this, TRAY_MENU_OPEN);
    Bind(wxEVT_MENU, &OndixTaskBarIcon::OnMenuCamera, this, TRAY_MENU_CAMERA);
    Bind(wxEVT_MENU, &OndixTaskBarIcon::OnMenuScreen, this, TRAY_MENU_SCREEN);
    Bind(wxEVT_MENU, &OndixTaskBarIcon::OnMenuSettings, this, TRAY_MENU_SETTINGS);
    Bind(wxEVT_MENU, &OndixTaskBarIcon::OnMenuLogin, this, TRAY_MENU_LOGIN);
    Bind(wxEVT_MENU, &OndixTaskBarIcon::OnMenuLogout, this, TRAY_MENU_LOGOUT);
    Bind(wxEVT_MENU, &OndixTaskBarIcon::OnMenuQuit, this, TRAY_MENU_QUIT);
    // The left click shares the handler of the first menu item, which is why OnMenuOpen takes the
    // base class wxEvent: the two events have different types.
    Bind(wxEVT_TASKBAR_LEFT_UP, &OndixTaskBarIcon::OnMenuOpen, this);
}

wxMenu* OndixTaskBarIcon::CreatePopupMenu() {
    auto* menu = new wxMenu;
    AppendItem(menu, TRAY_MENU_OPEN, "%s(&F)", _("Ondix열기"), "Ondix+F3");
    menu->AppendSeparator();
    AppendItem(menu, TRAY_MENU_CAMERA, "%s(&C)", _("카메라"), "Ondix+F5");
    AppendItem(menu, TRAY_MENU_SCREEN, "%s(&S)", _("스크린"), "Ondix+F1");
    AppendItem(menu, TRAY_MENU_SETTINGS, "%s(&O)", _("설정"), "Ondix+F2");
    menu->AppendSeparator();
    // Sign-in and sign-out share one position and the access key L, but have different ids, so the
    // choice made here also decides which handler runs.
    if (GetAccount()->HasUserSession())
        AppendItem(menu, TRAY_MENU_LOGOUT, "%s(&L)", _("로그아웃"));
    else
        AppendItem(menu, TRAY_MENU_LOGIN, "%s(&L)", _("로그인"));
    AppendItem(menu, TRAY_MENU_QUIT, "%s(&Q)", _("종료"), "Ondix+F4");
    return menu;
}

void OndixTaskBarIcon::OnMenuOpen(wxEvent&) {
    if (app) app->ShowDashboard();
}

void OndixTaskBarIcon::OnMenuCamera(wxCommandEvent&) {
    if (app) app->RequestOpenCamera();
}

void OndixTaskBarIcon::OnMenuScreen(wxCommandEvent&) {
    // The panel may not exist, and then the item does nothing. A panel that is shown but lies
    // behind another window still passes this test and is brought forward.
    OndixMonPanel* panel = OndixMonPanel::GetExisting();
    if (!panel || (panel->IsShown() && IsForegroundWindow(panel))) return;
    BringWindowForward(panel, [panel] { panel->FocusDefaultControl(); }, [panel] { panel->RefreshState(); });
}

void OndixTaskBarIcon::OnMenuSettings(wxCommandEvent&) {
    OndixSettings* settings = GetSettingsWindow();
    if (!settings || (settings->IsShown() && IsForegroundWindow(settings))) return;
    BringWindowForward(settings, [settings] { settings->FocusDefaultControl(); },
                       [settings] { settings->ReloadCurrentPage(); });
}

void OndixTaskBarIcon::OnMenuLogin(wxCommandEvent&) {
    if (app) app->ShowLogin();
}

void OndixTaskBarIcon::OnMenuLogout(wxCommandEvent&) {
    if (app) app->AskLogout();
}

void OndixTaskBarIcon::OnMenuQuit(wxCommandEvent&) {
    if (app) app->Quit(false);
}

// The program's icon in the notification area (normal mode only) and the owner of the tray menu:
// open the dashboard, camera, screen, settings, sign in or sign out, quit. A left click shows the
// dashboard. The menu is built afresh each time it opens, so its sign-in item matches the session.
// GUI thread only.
#pragma once

#include <wx/taskbar.h>

class OndixApp;

enum TrayMenuId {
    TRAY_MENU_OPEN = 10001,
    TRAY_MENU_CAMERA = 10002,
    TRAY_MENU_SCREEN = 10003,
    TRAY_MENU_SETTINGS = 10004,
    TRAY_MENU_LOGIN = 10005,
    TRAY_MENU_LOGOUT = 10006,
    TRAY_MENU_QUIT = 10007,
};

class OndixTaskBarIcon : public wxTaskBarIcon {
public:
    explicit OndixTaskBarIcon(OndixApp* app);

    // A new menu; the caller owns it. The seventh item is sign-out while a user is signed in,
    // else sign-in.
    wxMenu* CreatePopupMenu() override;

    void OnMenuOpen(wxEvent& event);
    void OnMenuCamera(wxCommandEvent& event);
    // The screen panel and the settings window: nothing when the window is already shown in the
    // foreground, else the show sequence.
    void OnMenuScreen(wxCommandEvent& event);
    void OnMenuSettings(wxCommandEvent& event);
    void OnMenuLogin(wxCommandEvent& event);
    void OnMenuLogout(wxCommandEvent& event);
    // The exit question.
    void OnMenuQuit(wxCommandEvent& event);

    OndixApp* app;
};

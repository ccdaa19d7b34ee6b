// The program's icon in the notification area (normal mode only) and the owner of the tray menu.
// A left click shows the dashboard; the menu is built afresh each time it opens.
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

    // A new menu; the caller owns it.
    wxMenu* CreatePopupMenu() override;

    void OnMenuOpen(wxEvent& event);
    void OnMenuQuit(wxCommandEvent& event);

    OndixApp* app;
};

/*
 * Routes the tray menu's items and a left click on the icon to the application object, and does
 * nothing when that pointer is null.
 */
#include "shell/OndixTaskBarIcon.h"

#include <wx/intl.h>
#include <wx/menu.h>

#include "OndixApp.h"

OndixTaskBarIcon::OndixTaskBarIcon(OndixApp* application) : app(application) {
    Bind(wxEVT_MENU, &OndixTaskBarIcon::OnMenuOpen, this, TRAY_MENU_OPEN);
    Bind(wxEVT_MENU, &OndixTaskBarIcon::OnMenuQuit, this, TRAY_MENU_QUIT);
    // Taskbar events are not command events; OnMenuOpen takes the wxEvent base so that it can
    // serve both.
    Bind(wxEVT_TASKBAR_LEFT_UP, &OndixTaskBarIcon::OnMenuOpen, this);
}

wxMenu* OndixTaskBarIcon::CreatePopupMenu() {
    auto* menu = new wxMenu;
    menu->Append(TRAY_MENU_OPEN, wxString::Format("%s(&F)\t Ondix+F3", _("Ondix열기")));
    menu->AppendSeparator();
    menu->Append(TRAY_MENU_QUIT, wxString::Format("%s(&Q)\t Ondix+F4", _("종료")));
    return menu;
}

void OndixTaskBarIcon::OnMenuOpen(wxEvent& event) {
    if (app) app->ShowDashboard();
}

void OndixTaskBarIcon::OnMenuQuit(wxCommandEvent& event) {
    if (app) app->Quit(false);
}

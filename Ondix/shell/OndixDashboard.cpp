/*
 * Builds the main window with one panel on it and turns private messages into calls on the
 * application object. The panel hands its mouse events to the frame's drag handlers, and closing
 * goes to HideOnClose. A message returns 0 whether or not it was recognised, so the result tells
 * the sender nothing.
 */
#include "shell/OndixDashboard.h"

#include <wx/intl.h>
#include <wx/panel.h>

#include "OndixApp.h"

OndixDashboard::OndixDashboard(const wxString& title, const wxPoint& pos, const wxSize& size)
    : OndixConductor(title, pos, size) {
    SetTitle(_("Ondix"));
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
    panel->SetBackgroundColour(wxColour("#f3f3f4"));
    panel->SetLabel(_("Ondix"));
    // The window is dragged by its surface.
    OndixFrame* frame = this;
    // Mouse events do not propagate to parent windows, so the frame's handlers must be bound on
    // the panel, with the frame as the object they run on.
    panel->Bind(wxEVT_LEFT_DOWN, &OndixFrame::OnLeftDown, frame);
    panel->Bind(wxEVT_LEFT_UP, &OndixFrame::OnLeftUp, frame);
    panel->Bind(wxEVT_MOTION, &OndixFrame::OnMotion, frame);
    Bind(wxEVT_CLOSE_WINDOW, &HideOnClose);
    RefreshAccountArea();
}

void OndixDashboard::RefreshAccountArea() {}

void OndixDashboard::FocusDefaultControl() {}

std::intptr_t OndixDashboard::HandleWindowMessage(std::uint32_t message, std::uintptr_t wParam,
                                                  std::intptr_t lParam) {
    OndixApp* app = OndixApp::Get();
    if (!app) return 0;
    switch (message) {
    case DASHBOARD_MSG_SHOW:
        app->ShowDashboard();
        break;
    case DASHBOARD_MSG_SETTINGS_COPIED:
        app->ShowMessage(_("설정복사완료"), true);
        break;
    case DASHBOARD_MSG_QUIT:
        if (wParam == 1) app->Quit(false);
        break;
    default:
        break;
    }
    return 0;
}

/*
 * Gives borderless windows the dragging, closing and activation that the window manager's title
 * bar would otherwise provide. A press stores the pointer's offset and captures the mouse, motion
 * moves the window by that offset, and the release ends the capture. The free functions at the end
 * serve windows of other classes too.
 */
#include "shell/windows/OndixFrame.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/icon.h>

#include "platform/screen/windows.h"
#include "shell/windows/ResourceImages.h"

wxBEGIN_EVENT_TABLE(OndixFrame, wxFrame)
    EVT_CLOSE(OndixFrame::OnClose)
wxEND_EVENT_TABLE()

OndixFrame::OndixFrame(wxWindow* /*parent*/, const wxString& title, const wxPoint& /*pos*/,
                       const wxSize& size) {
    // Without a caption, border or system menu: the window manager draws nothing around it.
    Create(nullptr, wxID_ANY, title, wxDefaultPosition, size, wxBORDER_NONE, "frame");
    dragOffset = wxPoint(0, 0);
    keepActive = false;
    wxIcon icon = LoadAppIcon();
    if (icon.IsOk()) SetIcon(icon);
    Bind(wxEVT_LEFT_DOWN, &OndixFrame::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &OndixFrame::OnLeftUp, this);
    Bind(wxEVT_MOTION, &OndixFrame::OnMotion, this);
    Bind(wxEVT_ACTIVATE, &OndixFrame::OnActivateEvent, this);
}

void OndixFrame::OnLeftDown(wxMouseEvent& event) {
    dragged = false;
    if (IsMaximized() || IsIconized()) return;
    if (!HasCapture()) CaptureMouse();
    // Pointer at (500, 300) and window at (420, 260) give (80, 40); when the pointer reaches (510,
    // 320), OnMotion moves the window to (430, 280).
    dragOffset = wxGetMousePosition() - GetPosition();
}

void OndixFrame::OnLeftUp(wxMouseEvent& event) {
    // Releasing a capture that is not held is an error in wxWidgets, and a press on a maximised
    // window takes none.
    if (HasCapture()) ReleaseMouse();
}

void OndixFrame::OnMotion(wxMouseEvent& event) {
    // During a drag the frame holds the capture and is itself the event object; motion reported by
    // a child is ignored.
    if (event.GetEventObject() != this) return;
    if (IsMaximized() || IsIconized()) return;
    if (!event.Dragging() || !event.LeftIsDown()) return;
    Move(wxGetMousePosition() - dragOffset);
    dragged = true;
}

void OndixFrame::OnMinimize(wxCommandEvent& event) { Iconize(true); }

void OndixFrame::OnCloseButton(wxCommandEvent& event) { Close(true); }

void OndixFrame::OnActivateEvent(wxActivateEvent& event) {
    event.Skip();
    if (event.GetActive())
        OnActivated();
    else if (!keepActive)
        OnDeactivated();
}

// Destroy defers the deletion until pending events are handled, so the window survives its own
// handler.
void OndixFrame::OnClose(wxCloseEvent& event) { Destroy(); }

void HideOnClose(wxCloseEvent& event) {
    if (auto* window = wxDynamicCast(event.GetEventObject(), wxWindow)) window->Hide();
    // Handled: the window is not destroyed.
}

wxIcon LoadAppIcon() {
    // Loaded on the first call and kept, even when invalid.
    static wxIcon icon = LoadResourceIcon("APP_ICON");
    return icon;
}

std::uintptr_t NativeHandleOf(wxWindow* window) {
    if (!window) return 0;
    return platform::windows()->handleOfToolkitWindow(window->GetHandle());
}

bool IsForegroundWindow(wxWindow* window) {
    if (!window || !window->IsShown()) return false;
    const platform::WindowHandle foreground = platform::windows()->foregroundWindow();
    // Without the test for 0, a window with no handle yet would match when no window is in the
    // foreground.
    return foreground != 0 && foreground == NativeHandleOf(window);
}

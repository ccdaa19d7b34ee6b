// The base of the program's own top-level windows (main frame, screen panel, settings window,
// camera window): no caption or border of the window manager's (the windows draw their own title
// bars), the application icon, dragging by the window's surface or by children that pass their
// mouse events on, minimise and close handlers for the windows' own title-bar buttons, and an
// active and inactive title look chosen by the subclass. GUI thread only.
#pragma once

#include <cstdint>

#include <wx/frame.h>

class OndixFrame : public wxFrame {
public:
    // The parent and the position are not used: the frame is always parentless and placed by the
    // toolkit. Created hidden.
    OndixFrame(wxWindow* parent, const wxString& title, const wxPoint& pos, const wxSize& size);
    ~OndixFrame() override = default;

    // Put on the active or inactive title look; give the focus to the default control.
    virtual void OnActivated() {}
    virtual void OnDeactivated() {}
    virtual void FocusDefaultControl() {}

    // A private message sent to this window by another process of the same user (see
    // InstanceChannel.h). Nothing here; the dashboard answers its own.
    virtual std::intptr_t HandleWindowMessage(std::uint32_t message, std::uintptr_t wParam,
                                              std::intptr_t lParam) {
        return 0;
    }

    // Drag handlers; children that should drag the window bind theirs to these with the frame as
    // the handler object.
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);

    // Title-bar buttons of the subclasses.
    void OnMinimize(wxCommandEvent& event);
    void OnCloseButton(wxCommandEvent& event);

    void OnActivateEvent(wxActivateEvent& event);
    // The close handler: destroys the window (subclasses that only hide bind HideOnClose).
    void OnClose(wxCloseEvent& event);

    bool dragged = false;      // a drag moved the window since the last press
    wxPoint dragOffset{0, 0};  // pointer minus window position at the press
    bool keepActive = false;   // while set, losing activation keeps the active look

    wxDECLARE_EVENT_TABLE();
};

// Close handler of windows that only hide when closed (dashboard, screen panel, settings window).
void HideOnClose(wxCloseEvent& event);

// The application icon ("APP_ICON"); an invalid icon when the program carries none.
wxIcon LoadAppIcon();

// True when `window` is shown and is the window that has the keyboard focus on the desktop.
bool IsForegroundWindow(wxWindow* window);
// The desktop's handle of one of our windows (0 when it has none yet).
std::uintptr_t NativeHandleOf(wxWindow* window);

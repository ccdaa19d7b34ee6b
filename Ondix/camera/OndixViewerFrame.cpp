// The camera window as a window: panels over the picture, geometry and panel state kept in the
// settings, the keyboard focus, activation, closing, and the mouse on the picture and the bars.
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "OndixApp.h"
#include "camera/OndixViewer.h"
#include "camera/capture/CameraCapture.h"
#include "camera/renderer/GraphicsClass.h"
#include "camera/window/RendererLink.h"
#include "shell/config/ConfigStore.h"
#include "shell/windows/OndixDialog.h"

namespace {
constexpr int kRollMs = 70;
}  // namespace

// ---- panels, geometry, focus ------------------------------------------------------------------

bool OndixViewer::PanelsShown() const { return topPanel && topPanel->IsShown(); }

void OndixViewer::SetPanelsShown(bool shown, bool animated) {
    const unsigned timeout = animated ? kRollMs : 0;
    if (shown) {
        topPanel->ShowWithEffect(animated ? wxSHOW_EFFECT_ROLL_TO_BOTTOM : wxSHOW_EFFECT_NONE, timeout);
        bottomPanel->ShowWithEffect(animated ? wxSHOW_EFFECT_ROLL_TO_TOP : wxSHOW_EFFECT_NONE, timeout);
        if (renderer) renderer->SetPipLift(static_cast<float>(bottomPanel->GetSize().GetHeight()));
    } else {
        topPanel->HideWithEffect(animated ? wxSHOW_EFFECT_ROLL_TO_TOP : wxSHOW_EFFECT_NONE, timeout);
        bottomPanel->HideWithEffect(animated ? wxSHOW_EFFECT_ROLL_TO_BOTTOM : wxSHOW_EFFECT_NONE, timeout);
        if (renderer) renderer->SetPipLift(0.0f);
    }
}

void OndixViewer::SaveState() {
    const wxRect rect = GetRect();
    WriteConfigLong("/Window/state", IsMaximized() ? 0 : 1);
    WriteConfigLong("/Window/left", rect.x);
    WriteConfigLong("/Window/top", rect.y);
    WriteConfigLong("/Window/right", rect.x + rect.width);
    WriteConfigLong("/Window/bottom", rect.y + rect.height);
}

void OndixViewer::OnSize(wxSizeEvent& event) {
    if (renderer) {
        renderer->SetViewSize(event.GetSize().x, event.GetSize().y);
        renderer->ShowPip();
    }
    if (topPanel && !PanelsShown()) {
        SetPanelsShown(true, false);
        topPanel->Layout();
        bottomPanel->Layout();
        Layout();
        SetPanelsShown(false, false);
    } else if (topPanel) {
        Layout();
    }
    if (!closing && firstShown_) SaveState();
    FocusSelf();
    event.Skip();
}

void OndixViewer::OnMove(wxMoveEvent& event) {
    ReachedScreen();
    if (!closing && firstShown_) SaveState();
    FocusSelf();
    event.Skip();
}

void OndixViewer::FocusSelf() {
    // Later, from the event loop: the toolkit sends size events while it is still mapping the
    // window, when it cannot take the focus yet. Only while the window is the active one: the
    // toolkit brings an inactive window to the front to focus it, which would put it over its own
    // error dialog (and over other programs); its activation focuses it anyway.
    if (focusQueued_.exchange(true)) return;
    CallAfter([this] {
        focusQueued_ = false;
        if (IsShownOnScreen() && !closing && IsActive()) keySink_->SetFocus();
    });
}

void OndixViewer::OnActivated() {
    ReachedScreen();
    // The camera error stays in front, with the keyboard, until it is answered: a window manager
    // may activate the window (the pointer came over it, it was maximised) after the dialog came up.
    if (errorDialog && errorDialog->IsShown()) {
        KeepCameraErrorInFront();
        return;
    }
    FocusSelf();
}

void OndixViewer::OnDeactivated() {
    Refresh(true);
    Layout();
}

void OndixViewer::OnFocus(wxFocusEvent&) { OnDeactivated(); }

void OndixViewer::OnKillFocus(wxFocusEvent&) {
    if (!IsActive()) {
        Refresh(true);
        Layout();
    }
}

void OndixViewer::OnTopToggle(wxCommandEvent& event) {
    if (event.IsChecked())
        SetWindowStyleFlag(GetWindowStyleFlag() | wxSTAY_ON_TOP);
    else
        SetWindowStyleFlag(GetWindowStyleFlag() & ~wxSTAY_ON_TOP);
    FocusSelf();
}

void OndixViewer::OnClose(wxCloseEvent& event) {
    if (renderer && renderer->readingState != READING_IDLE) renderer->StopReading();
    closing = true;
    if (capture) {
        capture->Stop();
        delete capture;
        capture = nullptr;
    }
    if (renderer) {
        renderer->viewer = nullptr;
        renderer->Shutdown();
        delete renderer;
        renderer = nullptr;
    }
    link_.reset();
    for (OndixDialog** dialog : {&aiQuestion, &errorDialog}) {
        if (*dialog && (*dialog)->IsShown()) (*dialog)->Close(true);
        if (*dialog) (*dialog)->Destroy();
        *dialog = nullptr;
    }
    Destroy();
    ForgetInstance(this);
    if (OndixApp* app = OndixApp::Get())
        if (app->cameraWindow == this) app->cameraWindow = nullptr;
    closing = false;
    keepActive = true;
    (void)event;  // not passed on: the frame's own close handler would destroy the window again
}

// ---- mouse ------------------------------------------------------------------------------------

wxPoint OndixViewer::PointerInWindow(const wxMouseEvent& event) const {
    wxPoint p = event.GetPosition();
    auto* source = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (source && source != this) p += source->GetPosition();
    return p;
}

bool OndixViewer::FromPicture(const wxMouseEvent& event) const {
    const wxObject* source = event.GetEventObject();
    return source == this || source == statusText;
}

void OndixViewer::OnMouseLeftDown(wxMouseEvent& event) {
    if (!FromPicture(event)) {
        windowDrag = true;
        OndixFrame::OnLeftDown(event);
    } else {
        windowDrag = false;
        lastPointer = PointerInWindow(event);
    }
}

void OndixViewer::OnMouseMotion(wxMouseEvent& event) {
    if (!IsActive()) return;
    if (windowDrag) {
        OndixFrame::OnMotion(event);
    } else if (event.ButtonIsDown(wxMOUSE_BTN_ANY) && FromPicture(event)) {
        const wxPoint p = PointerInWindow(event);
        if (Ready() && !event.ShiftDown() && !suppressPan) {
            renderer->PanBy(lastPointer.x - p.x, lastPointer.y - p.y);
            renderer->ShowPip();
        }
        lastPointer = p;
    }
    suppressPan = false;
    FocusSelf();
}

void OndixViewer::OnMouseLeftUp(wxMouseEvent&) {
    if (HasCapture()) ReleaseMouse();
    suppressPan = false;
    windowDrag = false;
    Layout();
    FocusSelf();
}

void OndixViewer::OnMouseRightUp(wxMouseEvent&) {
    if (!windowDrag) {
        const bool hide = PanelsShown();
        SetPanelsShown(!hide, true);
        WriteConfigLong("/Window/menuState", hide ? 1 : 0);
    }
    Layout();
    FocusSelf();
}

void OndixViewer::OnMouseLeftDClick(wxMouseEvent& event) {
    if (!FromPicture(event)) {
        Maximize(!IsMaximized());
    } else if (Ready()) {
        const wxPoint p = PointerInWindow(event);
        suppressPan = true;
        if (event.ShiftDown()) {
            if (capture->IsZoomed())
                capture->ZoomMinimum();
            else
                capture->ZoomMaximum();
        } else {
            if (ZoomLevelOf(renderer->View().quad.zoom) >= 1)
                renderer->ResetZoom();
            else
                renderer->RestoreZoomAt(p.x, p.y);
            renderer->ShowPip();
        }
    }
    FocusSelf();
}

void OndixViewer::OnMouseWheel(wxMouseEvent& event) {
    const int delta = event.GetWheelDelta();
    const int steps = delta ? event.GetWheelRotation() / delta : 0;
    if (Ready() && (steps == 1 || steps == -1)) {
        const wxPoint p = PointerInWindow(event);
        if (event.ShiftDown()) {
            if (steps == 1) capture->ZoomIn(); else capture->ZoomOut();
        } else {
            if (steps == 1) renderer->ZoomInAt(p.x, p.y); else renderer->ZoomOutAt(p.x, p.y);
            renderer->ShowPip();
        }
    }
}

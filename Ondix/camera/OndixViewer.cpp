#include "camera/OndixViewer.h"

#include <wx/button.h>
#include <wx/intl.h>

#include "OndixApp.h"
#include "shell/windows/NotAvailableNotice.h"

namespace {
OndixViewer* viewer = nullptr;
}  // namespace

OndixViewer* OndixViewer::GetInstance() {
    if (!viewer) viewer = new OndixViewer;
    return viewer;
}

OndixViewer* OndixViewer::Existing() { return viewer; }

OndixViewer::OndixViewer() : OndixFrame(nullptr, _("카메라"), wxDefaultPosition, wxSize(800, 600)) {
    closeButton = FillWithNotAvailableNotice(this, _("카메라준비중"));
    Bind(wxEVT_CLOSE_WINDOW, &OndixViewer::OnCloseEvent, this);
    ready = true;
}

void OndixViewer::RefreshButtons() {}

void OndixViewer::ShowCameraError() {}

void OndixViewer::OfferAiModelUpdate() {}

void OndixViewer::OnCloseEvent(wxCloseEvent& event) {
    closing = true;
    Destroy();
    if (viewer == this) viewer = nullptr;
    if (OndixApp* app = OndixApp::Get())
        if (app->cameraWindow == this) app->cameraWindow = nullptr;
    keepActive = true;
}


// What the camera window tells the user: the status line and its speech, the end of a recognition
// or a reading, the camera error dialog, a camera that stopped by itself, the gesture-model question.
#include <algorithm>

#include <wx/bmpbuttn.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include "OndixApp.h"
#include "account/OndixAccount.h"
#include "camera/OndixViewer.h"
#include "camera/capture/CameraCapture.h"
#include "camera/reading/ReadingServices.h"
#include "camera/renderer/GraphicsClass.h"
#include "camera/window/StatusLineFit.h"
#include "features/common/Translated.h"
#include "platform/screen/windows.h"
#include "shell/app/OndixConductor.h"
#include "shell/app/ThreadEvents.h"
#include "shell/config/ConfigKeys.h"
#include "shell/windows/OndixDialog.h"

namespace {

constexpr int kStatusEvent = 1;

// Gives one of our windows the keyboard on the desktop. The window manager is asked as for the
// user's own request: one that guards the focus (focus following the pointer, say) refuses a
// program's own.
void Activate(wxWindow* window) {
    if (const std::uintptr_t handle = NativeHandleOf(window)) platform::windows()->activate(handle);
}

// The text as spoken: hyphens become blanks.
std::wstring Spoken(const std::wstring& text) {
    std::wstring spoken = text;
    std::replace(spoken.begin(), spoken.end(), L'-', L' ');
    return spoken;
}

}  // namespace

// ---- status line ------------------------------------------------------------------------------

void OndixViewer::ShowStatus(const std::wstring& text, bool force) {
    ShowStatusThen(text, force, SpeechEndCallback(), SpeechStopCallback());
}

bool OndixViewer::ShowStatusThen(const std::wstring& text, bool force, SpeechEndCallback heard,
                                 SpeechStopCallback stopped) {
    if (GetCameraHideStatus()) {
        CallAfter([this] {
            HideStatusLine();
            Layout();
        });
    } else {
        auto* event = new wxThreadEvent(wxEVT_THREAD, kStatusEvent);
        event->SetString(wxString(text));
        QueueEvent(event);
    }
    if (muted && !force) return false;
    // Stopping speech runs the stop callback of a line being read, which pauses the reading.
    const std::shared_ptr<ReadingServices> speech = CameraReadingServices();
    speech->StopSpeech(false);
    if (!heard && !stopped) {
        speech->Speak(Spoken(text));
        return false;
    }
    speech->SpeakAnnouncement(Spoken(text), std::move(heard), std::move(stopped));
    return true;
}

void OndixViewer::OnThreadEvent(wxThreadEvent& event) {
    if (!wxThread::IsMain() || event.GetId() != kStatusEvent || !statusText) return;
    const wxRect before = statusText->IsShown() ? statusText->GetRect() : wxRect();
    statusText->Hide();
    FitStatusLine(statusText, event.GetString(), StatusRoom());
    statusText->Show();
    statusText->Refresh(true);
    // Where a longer text showed before, the picture comes back.
    if (!before.IsEmpty()) RefreshRect(before, false);
    Layout();
}

wxRect OndixViewer::StatusRoom() {
    // The part of the window on the screen, less a margin, and between the panels when they show.
    constexpr int kMargin = 8;
    wxRect room = VisibleClientArea(this).Deflate(kMargin);
    if (PanelsShown()) {
        const int top = std::max(room.GetTop(), topPanel->GetRect().GetBottom() + 1 + kMargin);
        const int bottom = std::min(room.GetBottom(), bottomPanel->GetRect().GetTop() - 1 - kMargin);
        if (bottom > top) room = wxRect(room.x, top, room.width, bottom - top + 1);
    }
    return room;
}

void OndixViewer::HideStatus() {
    CallAfter([this] { HideStatusLine(); });
}

void OndixViewer::HideStatusLine() {
    // The picture is painted again where the line was (it left that place alone while it showed).
    const wxRect shown = statusText->GetRect();
    const bool wasShown = statusText->IsShown();
    statusText->Hide();
    statusText->SetLabel(wxEmptyString);
    if (wasShown) RefreshRect(shown, false);
}

// ---- recognition and reading ------------------------------------------------------------------

void OndixViewer::OnReadingStateChanged() {
    // Called on the render and audio threads: the window's part runs on the GUI thread. (The
    // renderer itself keeps the recognised picture from the end of the recognition pass on.)
    CallAfter([this] { ReadingStateChanged(); });
}

void OndixViewer::ReadingStateChanged() {
    if (closing || !Ready()) return;
    const int state = renderer->readingState;
    if (state == READING_READY) {
        if (ZoomLevelOf(renderer->View().quad.zoom) == 0)
            renderer->ChangeView([](CameraView& v) {
                v.quad.zoom = ZoomOfLevel(v.restoreZoomLevel);
                v.gestureIcon = GESTURE_POINTER;
            });
        if (GetCameraAutoPlay()) {
            renderer->Play();
        } else {
            renderer->FollowCurrentWord();
            renderer->Announce(TranslatedWide(wxTRANSLATE("스캔완료")), false);
        }
    } else if (state == READING_PAUSED) {
        renderer->Announce(TranslatedWide(wxTRANSLATE("재생끝")), false);
    }
    capture->textHold = renderer->readingState != READING_IDLE;
    RefreshButtons();
}

// ---- camera errors ----------------------------------------------------------------------------

void OndixViewer::ShowCameraError() {
    auto* dialog = static_cast<OndixErrorDialog*>(errorDialog);
    if (!dialog) return;
    // A window manager stacks windows in the order they reach the screen: a dialog shown before the
    // camera window would end up behind it.
    if (IsShown() && !firstShown_) {
        errorWaitsForShow_ = true;
        return;
    }
    if (OndixApp* app = OndixApp::Get()) app->focusReturnWindow = NativeHandleOf(dialog);
    dialog->Centre(wxBOTH | wxCENTRE_ON_SCREEN);
    if (dialog->IsShown()) {
        dialog->Raise();
        dialog->SetMessage(_("카메라장치를찾을수없습니다"), false);
        dialog->Centre(wxBOTH | wxCENTRE_ON_SCREEN);
        dialog->SetFocus();
        Activate(dialog);
        return;
    }
    dialog->Centre(wxBOTH | wxCENTRE_ON_SCREEN);
    dialog->Raise();
    dialog->Show();
    dialog->SetMessage(wxString::Format("%s\nCode : %d", _("카메라장치를찾을수없습니다"), cameraError), false);
    dialog->Centre(wxBOTH | wxCENTRE_ON_SCREEN);  // again, at the size of its text
    dialog->SetFocus();
    // The toolkit may put the dialog on the screen only later: the window manager is asked once it
    // is there (its first paint), as it refuses to activate a window it does not manage yet.
    errorDialogAppearing_ = true;
    Activate(dialog);
    dialog->resultCallback = [this] { OnCameraErrorClosed(); };
}

void OndixViewer::OnErrorDialogPaint(wxPaintEvent& event) {
    event.Skip();
    if (!errorDialogAppearing_) return;
    errorDialogAppearing_ = false;
    CallAfter([this] {
        if (errorDialog && errorDialog->IsShown() && !errorDialog->IsActive()) Activate(errorDialog);
    });
}

void OndixViewer::OnCameraErrorClosed() {
    if (errorDialog) errorDialog->Hide();
    Activate(this);
    FocusSelf();
}

void OndixViewer::KeepCameraErrorInFront() {
    if (errorDialog && errorDialog->IsShown()) Activate(errorDialog);
}

void OndixViewer::WatchCapture() {
    const std::uint64_t serial = ++captureSerial_;
    // On the stream's thread; the capture stops its stream (and so this) before it goes.
    capture->onStreamEnded = [this, serial] { CallAfter([this, serial] { OnCameraLost(serial); }); };
}

void OndixViewer::OnCameraLost(std::uint64_t serial) {
    if (closing || !Ready() || serial != captureSerial_) return;
    if (renderer->readingState >= READING_READY) LeaveTextMode();
    // The last picture stays on the screen, standing still, until another camera is chosen. The
    // capture stays as one that failed, as after a camera change that failed: keypad 0 and the
    // Change button still open a camera.
    renderer->suspended = true;
    capture->Stop();
    capture->failed = true;
    capture->frozen = true;
    cameraError = -1;
    renderer->Announce(TranslatedWide(wxTRANSLATE("카메라멈춤")), true);
    RefreshButtons();
    ShowCameraError();
}

// ---- gesture model ----------------------------------------------------------------------------

void OndixViewer::OfferAiModelUpdate() {
    if (!GetCameraAI()) return;
    try {
        if (!GetAccount()->IsUpdateNeeded()) return;
    } catch (int) {
        return;  // no account object: nothing to compare
    }
    if (!aiQuestion) return;
    if (OndixApp* app = OndixApp::Get()) app->focusReturnWindow = NativeHandleOf(aiQuestion);
    aiQuestion->Centre(wxBOTH | wxCENTRE_ON_SCREEN);
    if (aiQuestion->IsShown()) {
        aiQuestion->Raise();
        aiQuestion->SetFocus();
        return;
    }
    aiQuestion->Centre(wxBOTH | wxCENTRE_ON_SCREEN);
    aiQuestion->Raise();
    aiQuestion->Show();
    aiQuestion->SetFocus();
    aiQuestion->resultCallback = [this] { OnAiModelUpdateAccepted(); };
}

void OndixViewer::OnAiModelUpdateAccepted() {
    if (aiQuestion) aiQuestion->Close(true);
    // The application's main frame starts the updater.
    OndixApp* app = OndixApp::Get();
    if (app && app->mainFrame)
        app->mainFrame->GetEventHandler()->QueueEvent(new wxThreadEvent(wxEVT_THREAD, CONDUCTOR_EVT_RUN_UPDATER));
}

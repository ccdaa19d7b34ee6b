// The camera window's keys, bar buttons and the button faces.
#include <algorithm>

#include <wx/bmpbuttn.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "camera/OndixViewer.h"
#include "camera/capture/CameraCapture.h"
#include "camera/renderer/GraphicsClass.h"
#include "camera/window/KeyResolution.h"
#include "camera/window/RendererLink.h"
#include "settings/OndixSettings.h"
#include "shell/config/ConfigKeys.h"
#include "shell/config/ConfigStore.h"
#include "features/common/Translated.h"

namespace {
// Position in buttonRow that the play and pause buttons share. Items added to or removed from the
// row before it shift this index, so it must change with them.
constexpr std::size_t kPlaySlot = 17;

// Depends on the numeric order of the reading states: READING_READY and whatever lies above it
// count as text mode, so where a new state is placed decides whether the text keys apply to it.
bool TextMode(int state) { return state >= READING_READY; }
}  // namespace

// Derives the button faces from the current view, capture and reading state, so it is called after
// a change rather than told what changed. The mute flag is reread from the settings first, even
// when there is no camera to show.
void OndixViewer::RefreshButtons() {
    muted = GetCameraMuteVoice();
    if (!Ready()) return;
    std::int32_t ignore = 0;
    // A failed read, or a stored value of 0 or less, leaves gestures active. Since the stored
    // value overwrites the renderer's flag on each refresh, a change must be written to the
    // configuration before this runs.
    renderer->gesturesIgnored = ReadConfigLong("/Camera/ignoreGestures", ignore, 0) && ignore > 0;
    const CameraView view = renderer->View();
    const bool held = capture->textHold.load();
    flipButton->SetBitmapLabel(view.quad.mirrored ? flipPressedImage : flipImage);
    rotateButton->SetBitmapLabel(view.rotation != 0.0f ? rotatePressedImage : rotateImage);
    freezeButton->SetBitmapLabel(capture->frozen ? freezePressedImage : freezeImage);
    for (wxBitmapButton* button : {flipButton, rotateButton, freezeButton}) {
        button->SetBitmapPosition(wxLEFT);
        // Flip, rotate and freeze are blocked while recognised text is held. The F and R keys test
        // the same flag themselves.
        button->Enable(!held);
    }
    // Swaps the two buttons in their common slot. The old one is detached, not destroyed, before
    // the other is inserted, so the row keeps its length and the items behind it keep their
    // positions. If the right button is already there, it is only shown.
    auto putInSlot = [this](wxBitmapButton* shown, wxBitmapButton* hidden) {
        hidden->Hide();
        wxSizerItem* item = buttonRow->GetItem(kPlaySlot);
        if (!item || item->GetWindow() != shown) {
            buttonRow->Detach(kPlaySlot);
            buttonRow->Insert(kPlaySlot, shown, 0, wxALIGN_CENTER_VERTICAL);
        }
        shown->Show();
    };
    const int state = renderer->readingState;
    if (TextMode(state)) {
        ocrButton->SetBitmapLabel(ocrPressedImage);
        ocrButton->SetBitmapPosition(wxLEFT);
        ocrButton->Enable();
        playButton->Enable();
        pauseButton->Enable();
        // Only playing puts the pause button in the slot; ready and paused both offer play.
        if (state == READING_PLAYING)
            putInSlot(pauseButton, playButton);
        else
            putInSlot(playButton, pauseButton);
    } else if (state == READING_IDLE) {
        ocrButton->SetBitmapLabel(ocrImage);
        ocrButton->SetBitmapPosition(wxLEFT);
        ocrButton->Enable();
        playButton->Disable();
        pauseButton->Disable();
        putInSlot(playButton, pauseButton);
    } else {
        // Neither idle nor text mode, as during recognition: no new recognition or playback can be
        // started by button, and the slot keeps whichever button it had.
        ocrButton->Disable();
        playButton->Disable();
    }
    // Inserting or showing a button does not place it; the row has to be laid out again.
    buttonRow->Layout();
}

// Returns whether the picture switched between live and still, so the Space key announces only a
// real change.
bool OndixViewer::ToggleFreeze() {
    // A camera that failed or stopped sends no frames: there is no live view to go back to.
    if (capture->failed) return false;
    capture->frozen = !capture->frozen.load();
    return true;
}

void OndixViewer::NextColourMode() {
    // Steps through modes 0 to 10 and wraps: from 10, (10 + 1) % 11 gives 0. Brightness and
    // contrast carry over to the new mode.
    colourMode_ = (colourMode_ + 1) % 11;
    renderer->SetColourFilter(colourMode_, brightness_, contrast_);
}

void OndixViewer::ResetColours() {
    // The picture keeps its colour filter until the next colour step, which then selects mode 1.
    const int shown = renderer->View().colourMode;
    colourMode_ = 0;
    brightness_ = 0.0f;
    contrast_ = 1.0f;
    // Passes the mode on screen, not colourMode_, which is already 0 here; only brightness and
    // contrast change visibly.
    renderer->SetColourFilter(shown, brightness_, contrast_);
}

// Replaces the capture object with a new one on the next device. If that device does not start,
// the new capture stays in place, the renderer stays suspended and the error dialog follows.
void OndixViewer::ChangeCamera() {
    int index = 1;
    if (Ready()) {
        if (TextMode(renderer->readingState)) LeaveTextMode();
        // Suspended before the old capture is stopped and deleted, and released only once the new
        // one has started.
        renderer->suspended = true;
        if (!capture->friendlyName.empty() && !capture->devicePath.empty()) {
            // The next device is found relative to the current one's name and path, so this must
            // happen before the capture is deleted. A result of 0 falls back to device 1, as does
            // a capture without name or path.
            index = NextDeviceIndex(std::string(capture->friendlyName), std::string(capture->devicePath));
            if (index == 0) index = 1;
        }
        capture->Stop();
        delete capture;
        capture = nullptr;
    }
    cameraError = 0;
    if (renderer) {
        capture = new CameraCapture;
        capture->SetRenderer(link_.get());
        // Takes a new serial number, which makes OnCameraLost ignore a late notice from the
        // previous capture. It comes before Start so that the stream's end is watched from the
        // beginning.
        WatchCapture();
        if (capture->Start(index)) {
            renderer->suspended = false;
            ShowTitle(wxString::Format("%s", wxString::FromUTF8(capture->friendlyName)));
        } else {
            cameraError = -1;
        }
        renderer->Announce(Translated(wxTRANSLATE("카메라변경")).ToStdWstring(), true);
    }
    RefreshButtons();
    if (cameraError != 0) ShowCameraError();
}

void OndixViewer::LeaveTextMode() {
    if (!Ready()) return;
    // Cleared before RefreshButtons at the end, which would otherwise leave flip, rotate and
    // freeze disabled.
    capture->textHold = false;
    // Returns to the zoom level kept for reading, limited to 0 to 20 before it is converted: a
    // stored 25 becomes 20.
    const int level = std::clamp(renderer->Position().readingZoomLevel, 0, 20);
    renderer->ChangeView([level](CameraView& v) {
        v.quad.zoom = ZoomOfLevel(level);
        v.gestureIcon = GESTURE_POINTER;
    });
    renderer->StopReading();
    RefreshButtons();
}

void OndixViewer::ReloadSettingsPage() {
    // Updates an already open settings window so that it shows a value changed by key; it does not
    // open one.
    if (OndixSettings* settings = ExistingSettingsWindow()) settings->ReloadCurrentPage();
}

// ---- keys -------------------------------------------------------------------------------------

bool OndixViewer::TextModeKey(int code, int state) {
    // True means the key was used up here. False lets OnKeyDown go on to the ordinary commands, so
    // colour or zoom keys still work on held text while the arrows move the reading position
    // instead of panning.
    if (!TextMode(state)) return false;
    switch (code) {
    case WXK_ESCAPE:
        LeaveTextMode();
        return true;
    case WXK_LEFT: case WXK_NUMPAD4: case WXK_NUMPAD_LEFT:
    case WXK_RIGHT: case WXK_NUMPAD6: case WXK_NUMPAD_RIGHT: {
        const bool left = code == WXK_LEFT || code == WXK_NUMPAD4 || code == WXK_NUMPAD_LEFT;
        renderer->StopSpeech(true);
        // Direction codes are the ones PanStep takes: 0 up, 1 down, 2 left, 3 right.
        renderer->MoveReadingPosition(left ? 2 : 3);
        // The state is read again because the argument dates from before the speech was stopped.
        // While playing, the line is read from the new position; otherwise just the word is
        // spoken.
        if (renderer->readingState == READING_PLAYING)
            renderer->ReadCurrentLine();
        else
            renderer->SpeakCurrentWord();
        return true;
    }
    case WXK_UP: case WXK_NUMPAD8: case WXK_NUMPAD_UP:
    case WXK_DOWN: case WXK_NUMPAD2: case WXK_NUMPAD_DOWN: {
        const bool up = code == WXK_UP || code == WXK_NUMPAD8 || code == WXK_NUMPAD_UP;
        renderer->StopSpeech(true);
        renderer->MoveReadingPosition(up ? 0 : 1);
        // Moving by line reads the whole line in any text state, unlike moving by word.
        renderer->ReadCurrentLine();
        return true;
    }
    default:
        return false;
    }
}

void OndixViewer::OnCharHook(wxKeyEvent& event) {
    // Keys reach the window whichever child has the focus. Space and Enter are the window's own:
    // they never also press a focused button.
    OnKeyDown(event);
    const int code = event.GetKeyCode();
    if (code != WXK_SPACE && code != WXK_RETURN && code != WXK_NUMPAD_ENTER && code != WXK_NUMPAD_SPACE) event.Skip();
}

void OndixViewer::OnKeyDown(wxKeyEvent& event) {
    // Keys an input method has taken come without a code: the key's place on the keyboard tells.
    const int code = event.GetKeyCode() != 0 ? event.GetKeyCode() : KeyCodeOfHardwareKey(event.GetRawKeyFlags());
    const bool shift = event.ShiftDown();
    // Handled ahead of the Ready() test and the text mode keys, so D returns the focus even
    // without a camera and resets colours during reading too.
    if (code == 'D') {
        if (Ready()) {
            ResetColours();
            RefreshButtons();
        }
        FocusSelf();
        return;
    }
    if (!Ready()) return;
    const int state = renderer->readingState;
    auto announce = [this](const char* id, bool force) {
        renderer->Announce(Translated(id).ToStdWstring(), force);
    };
    // Text mode gets the key first; what it takes does not reach the commands below, with or
    // without Shift.
    if (TextModeKey(code, state)) return;
    auto level = [this] { return ZoomLevelOf(renderer->View().quad.zoom); };
    switch (code) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        // For the zoom, arrow and corner keypad keys, Shift addresses the capture device, and no
        // Shift the renderer's picture.
        if (shift) {
            if (capture->IsZoomed()) capture->ZoomMinimum(); else capture->ZoomMaximum();
        } else {
            // A toggle: at level 0 the earlier zoom comes back, at a higher level it is reset.
            if (level() <= 0) renderer->RestoreZoom(false); else renderer->ResetZoom();
            renderer->ShowPip();
        }
        break;
    case WXK_SPACE:
    case WXK_NUMLOCK:
        // One key, three meanings: freeze or release the picture before there is text, pause while
        // playing, play when ready or paused.
        if (state == READING_IDLE || state == READING_RECOGNISING) {
            if (ToggleFreeze()) {
                announce(capture->frozen ? wxTRANSLATE("화면정지") : wxTRANSLATE("확대모드"), false);
                RefreshButtons();
            }
        } else if (state == READING_PLAYING) {
            renderer->Pause();
            RefreshButtons();
        } else {
            renderer->Play();
            RefreshButtons();
        }
        break;
    case WXK_CONTROL:
        if (state == READING_PLAYING) {
            if (!renderer->ProgramKeyDown()) renderer->Pause();
        } else {
            renderer->StopSpeech(false);
        }
        break;
    case 'O':
        if (state != READING_RECOGNISING) renderer->RequestRecognition(true);
        break;
    case 'G':
        if (GetCameraAI()) {
            const bool ignored = !renderer->gesturesIgnored.load();
            renderer->gesturesIgnored = ignored;
            // Stored before RefreshButtons, which rereads this entry and would otherwise undo the
            // toggle.
            WriteConfigLong("/Camera/ignoreGestures", ignored ? 1 : 0);
            ReloadSettingsPage();
            announce(ignored ? wxTRANSLATE("제스처인식끔") : wxTRANSLATE("제스처인식켬"), false);
            RefreshButtons();
        }
        break;
    case '-':
    case 'Q':
    case WXK_NUMPAD_SUBTRACT:
        if (shift) capture->ZoomOut();
        else { renderer->ZoomOut(); renderer->ShowPip(); }
        break;
    case '=':
    case 'W':
    case WXK_NUMPAD_ADD:
        if (shift) capture->ZoomIn();
        else { renderer->ZoomIn(); renderer->ShowPip(); }
        break;
    case 'C':
    case WXK_NUMPAD_DECIMAL:
    case WXK_NUMPAD_DELETE:
        NextColourMode();
        renderer->ShowPip();
        break;
    case 'F':
    case WXK_NUMPAD_DIVIDE:
        if (!capture->textHold) { renderer->ToggleFlip(); renderer->ShowPip(); RefreshButtons(); }
        break;
    case 'R':
    case WXK_NUMPAD_MULTIPLY:
        if (!capture->textHold) { renderer->Rotate(); renderer->ShowPip(); RefreshButtons(); }
        break;
    case 'S':
        renderer->RequestSnapshot(true);
        break;
    case 'V':
        muted = !muted;
        // Stored at once, since the next RefreshButtons reloads muted from the settings.
        SetCameraMuteVoice(muted);
        ReloadSettingsPage();
        // Forced, because muted is already set when the voice is switched off and would silence
        // its own announcement.
        announce(muted ? wxTRANSLATE("음성끔") : wxTRANSLATE("음성켬"), true);
        break;
    // Both keypad codes are listed: the digit arrives with Num Lock on, the navigation code with
    // it off.
    case WXK_LEFT: case WXK_NUMPAD4: case WXK_NUMPAD_LEFT:
        if (shift) { if (!capture->failed) capture->PanLeft(); }
        else { renderer->PanStep(2); renderer->ShowPip(); }
        break;
    case WXK_RIGHT: case WXK_NUMPAD6: case WXK_NUMPAD_RIGHT:
        if (shift) { if (!capture->failed) capture->PanRight(); }
        else { renderer->PanStep(3); renderer->ShowPip(); }
        break;
    case WXK_UP: case WXK_NUMPAD8: case WXK_NUMPAD_UP:
        if (shift) { if (!capture->failed) capture->TiltUp(); }
        else { renderer->PanStep(0); renderer->ShowPip(); }
        break;
    case WXK_DOWN: case WXK_NUMPAD2: case WXK_NUMPAD_DOWN:
        if (shift) { if (!capture->failed) capture->TiltDown(); }
        else { renderer->PanStep(1); renderer->ShowPip(); }
        break;
    case WXK_NUMPAD5: case WXK_NUMPAD_BEGIN:
        // The band is reset first, so that the centring does not stop at the old band.
        renderer->SetColumnBand(0.5f, -0.5f);
        // Code 4 centres the picture.
        renderer->PanStep(4);
        renderer->ShowPip();
        break;
    // Steps of 0.05 up to 0.5, so 0.48 becomes 0.5 rather than 0.53. The filter takes the mode
    // from the view because after a reset it can differ from colourMode_.
    case WXK_NUMPAD7: case WXK_NUMPAD_HOME:
        if (shift) { if (!capture->failed) capture->BrightnessUp(); }
        else { brightness_ = float(std::min(double(brightness_) + 0.05, 0.5)); renderer->SetColourFilter(renderer->View().colourMode, brightness_, contrast_); }
        break;
    case WXK_NUMPAD1: case WXK_NUMPAD_END:
        if (shift) { if (!capture->failed) capture->BrightnessDown(); }
        else { brightness_ = float(std::max(double(brightness_) - 0.05, -0.5)); renderer->SetColourFilter(renderer->View().colourMode, brightness_, contrast_); }
        break;
    // Steps of 0.1 within 0.5 to 2.0; from the neutral 1.0 that leaves about ten steps up but five
    // down.
    case WXK_NUMPAD9: case WXK_NUMPAD_PAGEUP:
        if (shift) { if (!capture->failed) capture->ContrastUp(); }
        else { contrast_ = float(std::min(double(contrast_) + 0.1, 2.0)); renderer->SetColourFilter(renderer->View().colourMode, brightness_, contrast_); }
        break;
    case WXK_NUMPAD3: case WXK_NUMPAD_PAGEDOWN:
        if (shift) { if (!capture->failed) capture->ContrastDown(); }
        else { contrast_ = float(std::max(double(contrast_) - 0.1, 0.5)); renderer->SetColourFilter(renderer->View().colourMode, brightness_, contrast_); }
        break;
    case '[':
    case ']': {
        // The band's edge at the view's edge. An edge moved past the other one resets that one to
        // the picture's edge, so the band never turns inside out (the view would be pinned).
        const CameraView view = renderer->View();
        float viewLeft = 0, viewRight = 0;
        view.quad.GetVisibleRangeX(view.panX, viewLeft, viewRight);
        // Horizontal positions fall from 0.5 at the picture's left edge to -0.5 at its right, so a
        // valid band has left greater than right.
        float left = view.quad.columnLeft, right = view.quad.columnRight;
        if (code == '[') {
            left = viewLeft;
            // Example: with right at 0.1 and the view's left edge at 0.0, the new left lies past
            // right, so right goes to -0.5 and the band runs from 0.0 to -0.5.
            if (left < right) right = -0.5f;
        } else {
            right = viewRight;
            if (right > left) left = 0.5f;
        }
        renderer->SetColumnBand(left, right);
        renderer->ShowPip();
        RefreshButtons();
        break;
    }
    case WXK_NUMPAD0: case WXK_NUMPAD_INSERT:
        ChangeCamera();
        break;
    default: break;
    }
}

// ---- bar buttons ------------------------------------------------------------------------------

void OndixViewer::OnResetButton(wxCommandEvent&) {
    if (Ready()) { ResetColours(); RefreshButtons(); }
    // A click leaves the focus on the button; handing it back keeps the keyboard with the window.
    FocusSelf();
}
void OndixViewer::OnQuickButton(wxCommandEvent&) {
    if (Ready()) NextColourMode();
    FocusSelf();
}
void OndixViewer::OnFlipButton(wxCommandEvent&) {
    // Has no textHold test of its own: RefreshButtons disables this button while text is held.
    if (Ready()) { renderer->ToggleFlip(); RefreshButtons(); }
    FocusSelf();
}
void OndixViewer::OnRotateButton(wxCommandEvent&) {
    if (Ready()) { renderer->Rotate(); RefreshButtons(); }
    FocusSelf();
}
void OndixViewer::OnFreezeButton(wxCommandEvent&) {
    if (Ready()) { ToggleFreeze(); RefreshButtons(); }
    FocusSelf();
}
void OndixViewer::OnShareButton(wxCommandEvent&) {
    if (Ready()) renderer->RequestSnapshot(true);
    FocusSelf();
}
void OndixViewer::OnChangeButton(wxCommandEvent&) {
    if (Ready()) ChangeCamera();
    FocusSelf();
}
void OndixViewer::OnOcrButton(wxCommandEvent&) {
    if (Ready()) {
        // Here a second press ends text mode, whereas the O key requests a new recognition.
        if (renderer->readingState != READING_IDLE)
            LeaveTextMode();
        else
            renderer->RequestRecognition(true);
    }
    FocusSelf();
}
void OndixViewer::OnPlayButton(wxCommandEvent&) {
    if (Ready()) {
        const int state = renderer->readingState;
        if (state == READING_READY || state == READING_PAUSED) {
            // Set before the refresh so that the pause button takes the slot before Play() is
            // called.
            renderer->SetReadingState(READING_PLAYING);
            RefreshButtons();
            renderer->Play();
        }
    }
    FocusSelf();
}
void OndixViewer::OnPauseButton(wxCommandEvent&) {
    // A click that arrives after playing has ended changes nothing but the focus.
    if (Ready() && renderer->readingState == READING_PLAYING) {
        renderer->Pause();
        RefreshButtons();
    }
    FocusSelf();
}

#include "camera/OndixViewer.h"

#include <algorithm>
#include <cmath>

#include <wx/bmpbuttn.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include "OndixApp.h"
#include "account/OndixAccount.h"
#include "camera/capture/CameraCapture.h"
#include "camera/reading/ReadingServices.h"
#include "camera/renderer/GraphicsClass.h"
#include "camera/window/RendererLink.h"
#include "features/common/Translated.h"
#include "shell/app/OndixConductor.h"
#include "shell/app/ThreadEvents.h"
#include "shell/config/ConfigKeys.h"
#include "shell/config/ConfigStore.h"
#include "shell/windows/ImageButton.h"
#include "shell/windows/OndixDialog.h"
#include "shell/windows/ResourceImages.h"

namespace {

OndixViewer* viewer = nullptr;

const wxColour kPanelColour("#383a49");
constexpr int kStatusEvent = 1;
constexpr int kRollMs = 70;

wxBitmapButton* MakeButton(wxWindow* parent, const wxString& base, const char* focusedSuffix,
                           const char* pressedSuffix, const wxString& label) {
    return CreateImageButton(parent, {base, base + focusedSuffix, base + pressedSuffix}, kPanelColour, label, true);
}

}  // namespace

OndixViewer* OndixViewer::GetInstance() {
    if (!viewer) viewer = new OndixViewer(_("카메라"), wxDefaultPosition, wxSize(800, 600));
    return viewer;
}

OndixViewer* OndixViewer::Existing() { return viewer; }

OndixViewer::OndixViewer(const wxString& title, const wxPoint& position, const wxSize& size)
    : OndixFrame(nullptr, title, position, size) {
    Bind(wxEVT_THREAD, [this](wxThreadEvent& event) {
        if (event.GetId() != kStatusEvent || !statusText) return;
        statusText->Hide();
        statusText->SetLabel(event.GetString());
        statusText->Show();
        statusText->SetSize(statusText->GetBestSize());
        statusText->Refresh(true);
        Layout();
    });
    SetLabel(_("카메라"));
    SetBackgroundColour(wxColour("#000000"));
    SetBackgroundStyle(wxBG_STYLE_PAINT);

    std::int32_t state = 0, left = 0, top = 0, right = 800, bottom = 600;
    ReadConfigLong("/Window/state", state, 0);
    ReadConfigLong("/Window/left", left, 0);
    ReadConfigLong("/Window/top", top, 0);
    ReadConfigLong("/Window/right", right, 800);
    ReadConfigLong("/Window/bottom", bottom, 600);
    const int width = std::max<std::int64_t>(1, std::int64_t(right) - left);
    const int height = std::max<std::int64_t>(1, std::int64_t(bottom) - top);

    aiQuestion = new OndixDialog(this, _("AI다운로드질문"), _("Ondix"),
                                 wxOK | wxCANCEL | wxSTAY_ON_TOP | wxICON_INFORMATION);
    errorDialog = new OndixErrorDialog(this, wxEmptyString, _("Ondix"), wxOK | wxSTAY_ON_TOP | wxICON_INFORMATION);
    errorDialog->resultCallback = [this] {
        if (errorDialog) errorDialog->Hide();
        FocusSelf();
    };

    BuildControls(width, height);

    Bind(wxEVT_PAINT, &OndixViewer::OnPaint, this);
    Bind(wxEVT_SIZE, &OndixViewer::OnSize, this);
    Bind(wxEVT_MOVE, &OndixViewer::OnMove, this);
    Bind(wxEVT_CLOSE_WINDOW, &OndixViewer::OnClose, this);
    Bind(wxEVT_CHAR_HOOK, &OndixViewer::OnCharHook, this);
    Bind(wxEVT_KEY_DOWN, &OndixViewer::OnKeyDown, this);
    Bind(wxEVT_SET_FOCUS, &OndixViewer::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &OndixViewer::OnKillFocus, this);
    for (wxWindow* source : {static_cast<wxWindow*>(topPanel), static_cast<wxWindow*>(titleText),
                             static_cast<wxWindow*>(bottomPanel), static_cast<wxWindow*>(statusText),
                             static_cast<wxWindow*>(this)}) {
        source->Bind(wxEVT_LEFT_DOWN, &OndixViewer::OnMouseLeftDown, this);
        source->Bind(wxEVT_LEFT_UP, &OndixViewer::OnMouseLeftUp, this);
        source->Bind(wxEVT_RIGHT_UP, &OndixViewer::OnMouseRightUp, this);
        source->Bind(wxEVT_MOTION, &OndixViewer::OnMouseMotion, this);
        if (source != bottomPanel) source->Bind(wxEVT_LEFT_DCLICK, &OndixViewer::OnMouseLeftDClick, this);
        if (source == statusText || source == this) source->Bind(wxEVT_MOUSEWHEEL, &OndixViewer::OnMouseWheel, this);
    }
    statusText->Hide();

    StartCamera(width, height);
    RefreshButtons();

    Move(left, top);
    SetSize(width, height);
    if (state == 0) Maximize(true);

    std::int32_t menuState = 0;
    if (ReadConfigLong("/Window/menuState", menuState, 0) && menuState == 1) {
        SetPanelsShown(false, true);
        Layout();
    }
    constructed = true;
}

OndixViewer::~OndixViewer() {
    if (viewer == this) viewer = nullptr;
}

void OndixViewer::BuildControls(int width, int height) {
    auto* windowSizer = new wxBoxSizer(wxVERTICAL);

    topPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(400, 110), wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
    topPanel->SetBackgroundColour(kPanelColour);
    auto* topRow = new wxBoxSizer(wxHORIZONTAL);
    topRow->SetMinSize(400, 110);
    auto* resetButton = MakeButton(topPanel, "Reset", "_Focused", "_Pressed", _("초기화"));
    auto* quickButton = MakeButton(topPanel, "Quick", "_Focused", "_Pressed", _("고대비"));
    titleText = new wxStaticText(topPanel, wxID_ANY, _("카메라"), wxDefaultPosition, wxDefaultSize,
                                 wxALIGN_CENTRE_HORIZONTAL, "staticText");
    titleText->SetForegroundColour(wxColour("#ffffff"));
    titleText->SetFont(wxFont(48, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_EXTRABOLD));
    topButton = new wxBitmapToggleButton(topPanel, wxID_ANY, LoadHalfSizeBitmap("Top3"), wxDefaultPosition,
                                         wxDefaultSize, wxBORDER_NONE, wxDefaultValidator, "check");
    topButton->SetBackgroundColour(kPanelColour);
    topButton->SetBitmapCurrent(LoadHalfSizeBitmap("Top3_Focused"));
    topButton->SetBitmapPressed(LoadHalfSizeBitmap("Top3_Pressed"));
    topButton->SetLabel(_("최상위"));
    auto* minimizeButton = MakeButton(topPanel, "Minimize3", "_Focused", "_Pressed", _("최소화"));
    auto* closeButton = MakeButton(topPanel, "Close3", "_Focused", "_Pressed", _("닫기"));
    topRow->AddSpacer(20);
    topRow->Add(resetButton, 0, wxALIGN_CENTER_VERTICAL);
    topRow->AddSpacer(0);
    topRow->Add(quickButton, 0, wxALIGN_CENTER_VERTICAL);
    topRow->AddSpacer(20);
    topRow->Add(titleText, 1, wxALIGN_CENTER_VERTICAL);
    topRow->AddSpacer(20);
    topRow->Add(topButton, 0, wxALIGN_CENTER_VERTICAL);
    topRow->AddSpacer(0);
    topRow->Add(minimizeButton, 0, wxALIGN_CENTER_VERTICAL);
    topRow->AddSpacer(0);
    topRow->Add(closeButton, 0, wxALIGN_CENTER_VERTICAL);
    topRow->AddSpacer(20);
    topPanel->SetSizer(topRow);

    statusText = new wxStaticText(this, wxID_ANY, wxEmptyString, wxPoint(80, 140), wxDefaultSize,
                                  wxALIGN_CENTRE_HORIZONTAL, "staticText");
    statusText->SetBackgroundColour(wxColour("#000000"));
    statusText->SetForegroundColour(wxColour("#00FF00"));
    statusText->SetFont(wxFont(100, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_EXTRABOLD));

    bottomPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(400, 110), wxTAB_TRAVERSAL | wxBORDER_NONE,
                              "panel");
    bottomPanel->SetBackgroundColour(kPanelColour);
    auto* bottomColumn = new wxBoxSizer(wxVERTICAL);
    bottomColumn->SetMinSize(400, 110);
    buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->SetMinSize(400, 110);
    flipButton = MakeButton(bottomPanel, "Flip", "_Focused", "_Pressed", _("좌우반전"));
    rotateButton = MakeButton(bottomPanel, "Rotate", "_Focused", "_Pressed", _("회전"));
    freezeButton = MakeButton(bottomPanel, "Freeze", "_Focused", "_Pressed", _("화면정지"));
    auto* shareButton = MakeButton(bottomPanel, "Share", "_Focused", "_Pressed", _("이미지로저장"));
    auto* changeButton = MakeButton(bottomPanel, "Change", "_Focused", "_Pressed", _("카메라변경"));
    ocrButton = MakeButton(bottomPanel, "ocr", "_focused", "_pressed", _("OCR스캔"));
    playButton = MakeButton(bottomPanel, "play", "_focused", "_pressed", _("재생"));
    pauseButton = MakeButton(bottomPanel, "pause", "_focused", "_pressed", _("일시정지"));
    pauseButton->Hide();
    auto separator = [this] {
        return new wxStaticLine(bottomPanel, wxID_STATIC, wxDefaultPosition, wxSize(1, 78), wxLI_VERTICAL, "staticLine");
    };
    buttonRow->AddStretchSpacer(1);                                    // 0
    buttonRow->Add(flipButton, 0, wxALIGN_CENTER_VERTICAL);            // 1
    buttonRow->AddSpacer(0);                                           // 2
    buttonRow->Add(rotateButton, 0, wxALIGN_CENTER_VERTICAL);          // 3
    buttonRow->AddSpacer(20);                                          // 4
    buttonRow->Add(separator(), 0, wxALIGN_CENTER);                    // 5
    buttonRow->AddSpacer(20);                                          // 6
    buttonRow->Add(freezeButton, 0, wxALIGN_CENTER_VERTICAL);          // 7
    buttonRow->AddSpacer(0);                                           // 8
    buttonRow->Add(shareButton, 0, wxALIGN_CENTER_VERTICAL);           // 9
    buttonRow->AddSpacer(0);                                           // 10
    buttonRow->Add(changeButton, 0, wxALIGN_CENTER_VERTICAL);          // 11
    buttonRow->AddSpacer(20);                                          // 12
    buttonRow->Add(separator(), 0, wxALIGN_CENTER);                    // 13
    buttonRow->AddSpacer(20);                                          // 14
    buttonRow->Add(ocrButton, 0, wxALIGN_CENTER_VERTICAL);             // 15
    buttonRow->AddSpacer(0);                                           // 16
    buttonRow->Add(playButton, 0, wxALIGN_CENTER_VERTICAL);            // 17: Play or Pause
    buttonRow->AddStretchSpacer(1);                                    // 18
    bottomColumn->AddSpacer(0);
    bottomColumn->Add(buttonRow, 1, wxEXPAND);
    bottomColumn->AddSpacer(0);
    bottomPanel->SetSizer(bottomColumn);

    flipImage = LoadHalfSizeBitmap("Flip");
    flipPressedImage = LoadHalfSizeBitmap("Flip_Pressed");
    rotateImage = LoadHalfSizeBitmap("Rotate");
    rotatePressedImage = LoadHalfSizeBitmap("Rotate_Pressed");
    freezeImage = LoadHalfSizeBitmap("Freeze");
    freezePressedImage = LoadHalfSizeBitmap("Freeze_Pressed");
    ocrImage = LoadHalfSizeBitmap("ocr");
    ocrPressedImage = LoadHalfSizeBitmap("ocr_pressed");

    resetButton->Bind(wxEVT_BUTTON, &OndixViewer::OnResetButton, this);
    quickButton->Bind(wxEVT_BUTTON, &OndixViewer::OnQuickButton, this);
    topButton->Bind(wxEVT_TOGGLEBUTTON, &OndixViewer::OnTopToggle, this);
    minimizeButton->Bind(wxEVT_BUTTON, &OndixFrame::OnMinimize, static_cast<OndixFrame*>(this));
    closeButton->Bind(wxEVT_BUTTON, &OndixFrame::OnCloseButton, static_cast<OndixFrame*>(this));
    flipButton->Bind(wxEVT_BUTTON, &OndixViewer::OnFlipButton, this);
    rotateButton->Bind(wxEVT_BUTTON, &OndixViewer::OnRotateButton, this);
    freezeButton->Bind(wxEVT_BUTTON, &OndixViewer::OnFreezeButton, this);
    shareButton->Bind(wxEVT_BUTTON, &OndixViewer::OnShareButton, this);
    changeButton->Bind(wxEVT_BUTTON, &OndixViewer::OnChangeButton, this);
    ocrButton->Bind(wxEVT_BUTTON, &OndixViewer::OnOcrButton, this);
    playButton->Bind(wxEVT_BUTTON, &OndixViewer::OnPlayButton, this);
    pauseButton->Bind(wxEVT_BUTTON, &OndixViewer::OnPauseButton, this);

    windowSizer->AddSpacer(0);
    windowSizer->Add(topPanel, 0, wxEXPAND | wxALL, 0);
    windowSizer->AddStretchSpacer(1);
    windowSizer->Add(bottomPanel, 0, wxEXPAND | wxALL, 0);
    windowSizer->AddSpacer(0);
    windowSizer->SetMinSize(width, height);
    SetSizer(windowSizer);
}

void OndixViewer::StartCamera(int width, int height) {
    renderer = new GraphicsClass;
    cameraError = renderer->Initialize(width, height);
    if (cameraError != 0) {
        renderer->viewer = nullptr;
        renderer->Shutdown();
        delete renderer;
        renderer = nullptr;
        return;
    }
    renderer->viewer = this;
    renderer->suspended = true;
    link_ = std::make_unique<RendererLink>(*renderer);

    capture = new CameraCapture;
    capture->SetRenderer(link_.get());
    int position = 1;
    wxString lastDevice;
    if (ReadConfigString("/Camera/lastDevice", lastDevice, "")) {
        position = DeviceIndexByPath(lastDevice.utf8_string());
        if (position == 0) position = 1;
    }
    if (capture->Start(position)) {
        renderer->suspended = false;
        const wxString name = wxString::Format("%s", wxString::FromUTF8(capture->friendlyName));
        SetTitle(name);
        titleText->SetLabel(name);
        titleText->SetToolTip(name);
        topPanel->Layout();
        if (OndixApp* app = OndixApp::Get()) app->focusReturnWindow = NativeHandleOf(this);
    } else {
        cameraError = -1;
    }
    renderer->SetPipLift(static_cast<float>(bottomPanel->GetSize().GetHeight()));
}

// ---- picture ----------------------------------------------------------------------------------

void OndixViewer::PresentImage(std::shared_ptr<const platform::BgraImage> image) {
    {
        std::lock_guard<std::mutex> lock(imageMutex_);
        image_ = std::move(image);
    }
    // One queued repaint at a time: the render thread never waits for the GUI thread.
    if (!repaintQueued_.exchange(true))
        CallAfter([this] {
            repaintQueued_ = false;
            Refresh(false);
        });
}

void OndixViewer::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    std::shared_ptr<const platform::BgraImage> image;
    {
        std::lock_guard<std::mutex> lock(imageMutex_);
        image = image_;
    }
    const wxSize client = GetClientSize();
    if (!image || image->width <= 0 || image->height <= 0 ||
        image->pixels.size() < std::size_t(image->width) * image->height * 4) {
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        return;
    }
    wxImage picture(image->width, image->height, false);
    unsigned char* rgb = picture.GetData();
    const std::uint8_t* bgra = image->pixels.data();
    const std::size_t count = std::size_t(image->width) * image->height;
    for (std::size_t i = 0; i < count; ++i) {
        rgb[i * 3 + 0] = bgra[i * 4 + 2];
        rgb[i * 3 + 1] = bgra[i * 4 + 1];
        rgb[i * 3 + 2] = bgra[i * 4 + 0];
    }
    dc.DrawBitmap(wxBitmap(picture), 0, 0, false);
    // The picture may lag a resize by a pass: what it does not cover stays black.
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.SetPen(*wxTRANSPARENT_PEN);
    if (client.x > image->width) dc.DrawRectangle(image->width, 0, client.x - image->width, client.y);
    if (client.y > image->height) dc.DrawRectangle(0, image->height, client.x, client.y - image->height);
    paintedSize_ = wxSize(image->width, image->height);
}

wxSize OndixViewer::PaintedImageSize() const { return paintedSize_; }

bool OndixViewer::IsFrozen() const { return capture && capture->frozen.load(); }

// ---- status -----------------------------------------------------------------------------------

void OndixViewer::ShowStatus(const std::wstring& text, bool force) {
    if (GetCameraHideStatus()) {
        CallAfter([this] {
            statusText->Hide();
            statusText->SetLabel(wxEmptyString);
            Layout();
        });
    } else {
        auto* event = new wxThreadEvent(wxEVT_THREAD, kStatusEvent);
        event->SetString(wxString(text));
        QueueEvent(event);
    }
    if (muted && !force) return;
    // Stopping speech runs the stop callback of a line being read, which pauses the reading.
    const std::shared_ptr<ReadingServices> speech = CameraReadingServices();
    speech->StopSpeech(false);
    std::wstring spoken = text;
    std::replace(spoken.begin(), spoken.end(), L'-', L' ');
    speech->Speak(spoken);
}

void OndixViewer::HideStatus() {
    CallAfter([this] {
        statusText->Hide();
        statusText->SetLabel(wxEmptyString);
    });
}

void OndixViewer::OnReadingStateChanged() {
    // Called on the render and audio threads: the window's part runs on the GUI thread.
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

void OndixViewer::ShowCameraError() {
    if (!errorDialog || errorDialog->IsShown()) return;
    static_cast<OndixErrorDialog*>(errorDialog)
        ->SetMessage(wxString::Format("%s\nCode : %d", _("카메라장치를찾을수없습니다"), cameraError), true);
    errorDialog->Show();
    errorDialog->Raise();
}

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
    if (app && app->mainFrame) app->mainFrame->GetEventHandler()->QueueEvent(new wxThreadEvent(wxEVT_THREAD, CONDUCTOR_EVT_RUN_UPDATER));
}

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
    if (!closing && constructed) SaveState();
    FocusSelf();
    event.Skip();
}

void OndixViewer::OnMove(wxMoveEvent& event) {
    if (!closing && constructed) SaveState();
    FocusSelf();
    event.Skip();
}

void OndixViewer::FocusSelf() {
    // Later, from the event loop: the toolkit sends size events while it is still mapping the
    // window, when it cannot take the focus yet.
    if (focusQueued_.exchange(true)) return;
    CallAfter([this] {
        focusQueued_ = false;
        if (IsShownOnScreen() && !closing) SetFocus();
    });
}

void OndixViewer::OnActivated() { FocusSelf(); }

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
    if (viewer == this) viewer = nullptr;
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
            const int level = static_cast<int>(std::lround(std::log(renderer->View().quad.zoom) / std::log(20.0) * 20));
            if (level >= 1)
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

/*
 * Creates the single camera window, starts its renderer and capture, and paints the pictures they
 * produce. The constructor reads the stored rectangle, builds the controls, binds the handlers and
 * starts the camera, in that order, because starting the camera already writes the title and
 * measures the bottom panel. A finished picture enters through PresentImage, which stores a shared
 * pointer under a mutex and queues one repaint; OnPaint takes its own reference and converts the
 * pixels on the GUI thread. The first paint also leads through ReachedScreen to OnFirstShown,
 * which applies the stored geometry again once the window is really on the screen.
 */
#include "camera/OndixViewer.h"

#include <algorithm>

#include <wx/bmpbuttn.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/region.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include "OndixApp.h"
#include "camera/capture/CameraCapture.h"
#include "camera/renderer/GraphicsClass.h"
#include "camera/window/StatusLineFit.h"
#include "camera/window/RendererLink.h"
#include "shell/config/ConfigStore.h"
#include "shell/windows/ImageButton.h"
#include "shell/windows/OndixDialog.h"
#include "shell/windows/ResourceImages.h"

namespace {

// Assigned only after the constructor has returned, so Existing() gives null while the window is
// still being built. ForgetInstance sets it back to null.
OndixViewer* viewer = nullptr;

const wxColour kPanelColour("#383a49");

// The suffixes are appended to the base name: "Flip" with "_Focused" and "_Pressed" gives the
// images "Flip", "Flip_Focused" and "Flip_Pressed". They are parameters because the ocr, play and
// pause images use lower-case suffixes.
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

// Clears the pointer only when it still names this window, so a repeated call, or one for a window
// already replaced, changes nothing.
void OndixViewer::ForgetInstance(OndixViewer* window) {
    if (viewer == window) viewer = nullptr;
}

OndixViewer::OndixViewer(const wxString& title, const wxPoint& position, const wxSize& size)
    : OndixFrame(nullptr, title, position, size) {
    Bind(wxEVT_THREAD, &OndixViewer::OnThreadEvent, this);
    SetLabel(_("카메라"));
    SetBackgroundColour(wxColour("#000000"));
    // With this style the toolkit does not erase the background before a paint event, which avoids
    // flicker; OnPaint must therefore fill the client area itself on every path.
    SetBackgroundStyle(wxBG_STYLE_PAINT);

    // The configuration holds the window's edges, not its size: left 100 and right 900 give a
    // width of 800.
    std::int32_t state = 0, left = 0, top = 0, right = 800, bottom = 600;
    ReadConfigLong("/Window/state", state, 0);
    ReadConfigLong("/Window/left", left, 0);
    ReadConfigLong("/Window/top", top, 0);
    ReadConfigLong("/Window/right", right, 800);
    ReadConfigLong("/Window/bottom", bottom, 600);
    // Reversed or equal edges still give a usable size: left 300 and right 100 give -200, which
    // becomes 1.
    const int width = std::max<std::int64_t>(1, std::int64_t(right) - left);
    const int height = std::max<std::int64_t>(1, std::int64_t(bottom) - top);
    restoredRect_ = wxRect(left, top, width, height);
    // State 0 means maximised and is also the default, so without a stored state the window starts
    // maximised.
    restoreMaximised_ = state == 0;

    aiQuestion = new OndixDialog(this, _("AI다운로드질문"), _("Ondix"),
                                 wxOK | wxCANCEL | wxSTAY_ON_TOP | wxICON_INFORMATION);
    errorDialog = new OndixErrorDialog(this, wxEmptyString, _("Ondix"), wxOK | wxSTAY_ON_TOP | wxICON_INFORMATION);
    errorDialog->Bind(wxEVT_PAINT, &OndixViewer::OnErrorDialogPaint, this);

    // Must come before the bindings and StartCamera below, which use the panels and texts made
    // here.
    BuildControls(width, height);

    Bind(wxEVT_PAINT, &OndixViewer::OnPaint, this);
    Bind(wxEVT_SHOW, &OndixViewer::OnShow, this);
    Bind(wxEVT_SIZE, &OndixViewer::OnSize, this);
    Bind(wxEVT_MOVE, &OndixViewer::OnMove, this);
    Bind(wxEVT_CLOSE_WINDOW, &OndixViewer::OnClose, this);
    Bind(wxEVT_CHAR_HOOK, &OndixViewer::OnCharHook, this);
    Bind(wxEVT_KEY_DOWN, &OndixViewer::OnKeyDown, this);
    Bind(wxEVT_SET_FOCUS, &OndixViewer::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &OndixViewer::OnKillFocus, this);
    // Mouse button and motion events do not propagate from a child to its parent, so each surface
    // that should react is bound by itself. The buttons are left out and keep their own clicks.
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
    // Comes after StartCamera, so that the button faces follow the state the camera start left
    // behind.
    RefreshButtons();

    Move(left, top);
    SetSize(width, height);
    if (restoreMaximised_) Maximize(true);

    // Only a stored value of 1 starts the window with its panels hidden; a missing key or another
    // value leaves them shown.
    std::int32_t menuState = 0;
    if (ReadConfigLong("/Window/menuState", menuState, 0) && menuState == 1) {
        SetPanelsShown(false, true);
        Layout();
    }
    // Set last, when the controls exist and the camera start has been tried, so a reader of the
    // flag can tell a finished window from one under construction.
    constructed = true;
}

OndixViewer::~OndixViewer() { ForgetInstance(this); }

// The window sizer holds the top panel, a stretching gap and the bottom panel. The gap is where
// the picture, painted on the window itself, stays uncovered. The status text and the key sink are
// in no sizer, so a layout does not move them.
void OndixViewer::BuildControls(int width, int height) {
    auto* windowSizer = new wxBoxSizer(wxVERTICAL);

    // The first child, so that it lies under all the others: one black pixel in the corner.
    keySink_ = new wxWindow(this, wxID_ANY, wxPoint(0, 0), wxSize(1, 1), wxBORDER_NONE | wxWANTS_CHARS, "keySink");
    keySink_->SetBackgroundColour(wxColour("#000000"));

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

    statusText = new wxStaticText(this, wxID_ANY, wxEmptyString, wxPoint(kStatusLeft, kStatusTop), wxDefaultSize,
                                  wxALIGN_CENTRE_HORIZONTAL, "staticText");
    statusText->SetBackgroundColour(wxColour("#000000"));
    statusText->SetForegroundColour(wxColour("#00FF00"));
    statusText->SetFont(wxFont(kStatusPoints, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_EXTRABOLD));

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
    // Pause is made but not added to the row: it shares place 17 with Play, and only one of them
    // can stand there.
    pauseButton->Hide();
    // Makes a new line on each call, since one window cannot stand in two places of a sizer.
    auto separator = [this] {
        return new wxStaticLine(bottomPanel, wxID_STATIC, wxDefaultPosition, wxSize(1, 78), wxLI_VERTICAL, "staticLine");
    };
    // The numbers at the line ends are sizer indexes. An item inserted or removed shifts all later
    // ones, so code that addresses a place by index, such as 17, has to change with it. The
    // stretch spacers at both ends keep the buttons centred.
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

    // The plain and pressed faces of these four buttons are kept as members, so a face can be
    // exchanged without loading the image again.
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

// Leaves the outcome in cameraError. When the renderer fails, its code is kept and both renderer
// and capture stay null, so Ready() is false. When only the capture fails, the value is -1, both
// objects remain and the renderer stays suspended.
void OndixViewer::StartCamera(int width, int height) {
    renderer = new GraphicsClass;
    cameraError = renderer->Initialize(width, height);
    if (cameraError != 0) {
        // Cleared before Shutdown, so that the failed renderer has no window to report to.
        renderer->viewer = nullptr;
        renderer->Shutdown();
        delete renderer;
        renderer = nullptr;
        return;
    }
    renderer->viewer = this;
    // Held back until the capture runs; lifted below only when Start succeeds.
    renderer->suspended = true;
    link_ = std::make_unique<RendererLink>(*renderer);

    capture = new CameraCapture;
    // The capture gets a bare pointer to a link the window owns, so the link must live as long as
    // the capture uses it.
    capture->SetRenderer(link_.get());
    // Set up before Start, so that a stream ending right after the start already finds its
    // handler.
    WatchCapture();
    // Device positions count from 1, and 0 is the answer for a path that is not found. A
    // remembered camera that is no longer present thus gives 0 and falls back to position 1.
    int position = 1;
    wxString lastDevice;
    if (ReadConfigString("/Camera/lastDevice", lastDevice, "")) {
        position = DeviceIndexByPath(lastDevice.utf8_string());
        if (position == 0) position = 1;
    }
    if (capture->Start(position)) {
        renderer->suspended = false;
        ShowTitle(wxString::Format("%s", wxString::FromUTF8(capture->friendlyName)));
        if (OndixApp* app = OndixApp::Get()) app->focusReturnWindow = NativeHandleOf(this);
    } else {
        cameraError = -1;
    }
    // Reached also when the capture failed, but not when the renderer did: that path returned
    // above with a null renderer.
    renderer->SetPipLift(static_cast<float>(bottomPanel->GetSize().GetHeight()));
}

// A static text resizes itself to a new label, so the row is laid out again to give it back its
// stretching place between the buttons.
void OndixViewer::ShowTitle(const wxString& title) {
    SetTitle(title);
    titleText->SetLabel(title);
    titleText->SetToolTip(title);
    topPanel->Layout();
}

void OndixViewer::OnShow(wxShowEvent& event) {
    event.Skip();
    // Armed only until the first placement has run; later hiding and showing leaves the geometry
    // the user chose.
    if (event.IsShown() && !firstShown_) placementPending_ = true;
}

void OndixViewer::ReachedScreen() {
    // The first paint, move or activation after the window was shown: it is on the screen, where the
    // window manager put it. The rest waits for the event loop.
    if (!placementPending_) return;
    // Cleared before queuing, so further paints or moves before the event loop runs do not queue a
    // second call.
    placementPending_ = false;
    CallAfter([this] { OnFirstShown(); });
}

void OndixViewer::OnFirstShown() {
    // The window may have been hidden or closed since the call was queued. If it was hidden,
    // firstShown_ stays false and the next show arms the placement again.
    if (firstShown_ || closing || !IsShown()) return;
    firstShown_ = true;
    // A window manager places a new window as it likes (under the pointer, say) and may ignore a
    // maximised state asked for before the window was mapped.
    if (!IsMaximized()) SetSize(restoredRect_);
    // Runs after the normal rectangle is set, so that the window has that size to return to when
    // it is no longer maximised.
    if (restoreMaximised_ && !IsMaximized()) Maximize(true);
    // Comes last, so that the dialog appears over a window already in its place.
    if (errorWaitsForShow_) {
        errorWaitsForShow_ = false;
        ShowCameraError();
    }
}

// ---- picture ----------------------------------------------------------------------------------

void OndixViewer::PresentImage(std::shared_ptr<const platform::BgraImage> image) {
    {
        // The lock covers only the pointer exchange. A newer picture replaces one not yet painted,
        // so a slow GUI thread skips pictures instead of piling them up.
        std::lock_guard<std::mutex> lock(imageMutex_);
        image_ = std::move(image);
    }
    // One queued repaint at a time: the render thread never waits for the GUI thread.
    if (!repaintQueued_.exchange(true))
        CallAfter([this] {
            // Cleared before Refresh, so a picture arriving from now on queues its own repaint. If
            // three pictures arrive before this runs, the first exchange returns false and queues
            // the call, the other two return true and add nothing, and the paint shows the third.
            repaintQueued_ = false;
            Refresh(false);
        });
}

void OndixViewer::OnPaint(wxPaintEvent&) {
    ReachedScreen();
    wxPaintDC dc(this);
    std::shared_ptr<const platform::BgraImage> image;
    {
        // Taking a reference keeps these pixels alive while the render thread replaces image_, and
        // the slow conversion below runs without the lock.
        std::lock_guard<std::mutex> lock(imageMutex_);
        image = image_;
    }
    const wxSize client = GetClientSize();
    // The status line has no window of its own: the toolkit draws it on the window's surface, and
    // the picture painted here could cover it. The picture leaves its place alone while it shows.
    if (statusText && statusText->IsShown()) {
        wxRegion around(0, 0, client.x, client.y);
        around.Subtract(statusText->GetRect());
        dc.SetDeviceClippingRegion(around);
    }
    if (!image || image->width <= 0 || image->height <= 0 ||
        image->pixels.size() < std::size_t(image->width) * image->height * 4) {
        // Taken before the first picture, for an empty size, or when the buffer is too short: 640
        // x 480 needs 1,228,800 bytes. paintedSize_ keeps its previous value here.
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        return;
    }
    // The false skips clearing the new image, since the loop below writes every byte of it.
    wxImage picture(image->width, image->height, false);
    unsigned char* rgb = picture.GetData();
    const std::uint8_t* bgra = image->pixels.data();
    const std::size_t count = std::size_t(image->width) * image->height;
    for (std::size_t i = 0; i < count; ++i) {
        // Reorders blue, green, red, alpha to red, green, blue and drops alpha: bytes 10, 20, 30,
        // 255 become 30, 20, 10. The rows are read as one unbroken run, so the buffer must have no
        // padding between them.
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
    // Records the picture's full size, even when the client area shows only part of it.
    paintedSize_ = wxSize(image->width, image->height);
}

wxSize OndixViewer::PaintedImageSize() const { return paintedSize_; }

// Without a capture the answer is false, so a window whose renderer failed does not count as
// frozen.
bool OndixViewer::IsFrozen() const { return capture && capture->frozen.load(); }


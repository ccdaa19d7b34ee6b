// The camera magnifier's window: the live, magnified camera picture painted over the whole client
// area, a top panel serving as title bar and a bottom panel with the picture commands, both over
// the picture, and a large status line. The renderer draws on its own thread and hands finished
// images to the window, which paints them on the GUI thread. At most one window exists; it is
// built when first opened and destroyed when closed.
//
// The code is split by what it serves: construction and the picture (OndixViewer.cpp), the frame's
// behaviour as a window (OndixViewerFrame.cpp), status, errors and questions (OndixViewerStatus.cpp),
// keys and commands (OndixViewerCommands.cpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <wx/bitmap.h>

#include "camera/renderer/RendererPorts.h"
#include "camera/capture/CaptureGraph.h"
#include "camera/gestures/GestureBridge.h"
#include "shell/windows/OndixFrame.h"

class wxBitmapButton;
class wxBitmapToggleButton;
class wxBoxSizer;
class wxPanel;
class wxStaticText;
class CameraCapture;
class GraphicsClass;
class OndixDialog;
class RendererLink;

class OndixViewer : public OndixFrame, public RendererViewer {
public:
    // The camera window, created hidden on the first call; the close handler forgets it.
    static OndixViewer* GetInstance();
    // The window when it exists, else null.
    static OndixViewer* Existing();
    ~OndixViewer() override;

    // Brings the bar's faces, the mute flag and the Play/Pause place in line with the state.
    void RefreshButtons();
    // Shows the no-camera message with the error code in front, focused; when it is shown already,
    // raises it with the message alone. Waits for the window to be on the screen first.
    void ShowCameraError();
    // The error dialog's OK: the dialog hides and the window takes the focus back.
    void OnCameraErrorClosed();
    // While the error dialog is shown, it keeps the keyboard and stays in front.
    void KeepCameraErrorInFront();
    void OnErrorDialogPaint(wxPaintEvent& event);
    // Offers the gesture-model download when "/Camera/AI" is on and the manifest needs an update.
    void OfferAiModelUpdate();
    // The download question's OK: the main frame starts the updater.
    void OnAiModelUpdateAccepted();
    // Ends text mode: live frames again, the zoom of the reading's start, reading stopped.
    void LeaveTextMode();

    // RendererViewer: called from any thread; control changes are queued to the GUI thread.
    void ShowStatus(const std::wstring& text, bool force) override;
    bool ShowStatusThen(const std::wstring& text, bool force, SpeechEndCallback heard,
                        SpeechStopCallback stopped) override;
    void HideStatus() override;
    void OnReadingStateChanged() override;
    bool IsClosing() const override { return closing.load(); }
    bool IsFrozen() const override;
    void PresentImage(std::shared_ptr<const platform::BgraImage> image) override;

    // Panels shown (the top panel decides).
    bool PanelsShown() const;
    // The last image painted, for tests: 0 x 0 before the first.
    wxSize PaintedImageSize() const;

    std::int32_t cameraError = 0;        // 0 running; the renderer's code; -1 no capture; -2 no renderer
    std::atomic<bool> constructed{false};  // construction finished
    std::atomic<bool> closing{false};      // the close handler runs
    std::atomic<bool> muted{false};        // spoken guidance off, unless forced
    GraphicsClass* renderer = nullptr;
    CameraCapture* capture = nullptr;
    OndixDialog* aiQuestion = nullptr;
    OndixDialog* errorDialog = nullptr;
    wxPanel* topPanel = nullptr;
    wxPanel* bottomPanel = nullptr;
    wxStaticText* statusText = nullptr;
    wxStaticText* titleText = nullptr;
    wxBitmapToggleButton* topButton = nullptr;
    wxBoxSizer* buttonRow = nullptr;
    wxBitmapButton* flipButton = nullptr;
    wxBitmapButton* rotateButton = nullptr;
    wxBitmapButton* freezeButton = nullptr;
    wxBitmapButton* ocrButton = nullptr;
    wxBitmapButton* playButton = nullptr;
    wxBitmapButton* pauseButton = nullptr;
    wxBitmap flipImage, flipPressedImage, rotateImage, rotatePressedImage;
    wxBitmap freezeImage, freezePressedImage, ocrImage, ocrPressedImage;
    bool suppressPan = false;
    bool windowDrag = false;
    wxPoint lastPointer{0, 0};

private:
    OndixViewer(const wxString& title, const wxPoint& position, const wxSize& size);
    void BuildControls(int width, int height);
    void StartCamera(int width, int height);
    void SetPanelsShown(bool shown, bool animated);
    // Where the status line may stand: the window's part on the screen, between the panels.
    wxRect StatusRoom();
    void SaveState();
    // The first paint, move or activation after the window was shown tells it is on the screen;
    // then (once) the restored geometry is applied again (a window manager places a new window
    // where it likes) and a waiting error dialog comes up in front of the window.
    void ReachedScreen();
    void OnFirstShown();
    // Hands the capture the window's stream-end handler (a camera that went away).
    void WatchCapture();
    // A camera that stopped by itself: the capture goes, the picture stands still, the user is told.
    void OnCameraLost(std::uint64_t captureSerial);
    // Title, title text and its tool tip.
    void ShowTitle(const wxString& title);
    bool Ready() const { return capture && renderer; }
    // Keeps the keyboard focus on the window itself (not while it is not on the screen).
    void FocusSelf();
    // The status line takes the text of a status event (GUI thread).
    void OnThreadEvent(wxThreadEvent& event);
    // Hides the status line and empties it (GUI thread).
    void HideStatusLine();
    static void ForgetInstance(OndixViewer* window);
    // The GUI thread's part of OnReadingStateChanged.
    void ReadingStateChanged();
    // The settings window shows a changed camera setting.
    void ReloadSettingsPage();
    // The text-mode rows of the key table; true when the key was one of them.
    bool TextModeKey(int code, int state);

    void OnPaint(wxPaintEvent& event);
    void OnShow(wxShowEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMove(wxMoveEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnMouseLeftDown(wxMouseEvent& event);
    void OnMouseLeftUp(wxMouseEvent& event);
    void OnMouseLeftDClick(wxMouseEvent& event);
    void OnMouseRightUp(wxMouseEvent& event);
    void OnMouseMotion(wxMouseEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnActivated() override;
    void OnDeactivated() override;
    void OnFocus(wxFocusEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnTopToggle(wxCommandEvent& event);

    void OnResetButton(wxCommandEvent&);
    void OnQuickButton(wxCommandEvent&);
    void OnFlipButton(wxCommandEvent&);
    void OnRotateButton(wxCommandEvent&);
    void OnFreezeButton(wxCommandEvent&);
    void OnShareButton(wxCommandEvent&);
    void OnChangeButton(wxCommandEvent&);
    void OnOcrButton(wxCommandEvent&);
    void OnPlayButton(wxCommandEvent&);
    void OnPauseButton(wxCommandEvent&);

public:
    // Commands shared by keys and buttons.
    // False (nothing changes) while the capture has failed: no frames come then.
    bool ToggleFreeze();
    void NextColourMode();
    void ResetColours();
    void ChangeCamera();

private:
    wxPoint PointerInWindow(const wxMouseEvent& event) const;
    bool FromPicture(const wxMouseEvent& event) const;

    // Holds the keyboard focus for the window: the toolkit hands a top-level window's keys only to a
    // focused child, and the panels' buttons are hidden with the panels.
    wxWindow* keySink_ = nullptr;
    std::unique_ptr<RendererLink> link_;
    // The geometry restored at construction, applied again once the window is on the screen.
    wxRect restoredRect_;
    bool restoreMaximised_ = false;
    bool placementPending_ = false;  // shown, and not yet painted, moved or activated since
    bool firstShown_ = false;        // OnFirstShown ran: size and move events are stored from then on
    bool errorWaitsForShow_ = false; // ShowCameraError came before the window was on the screen
    bool errorDialogAppearing_ = false;  // shown, not yet painted
    std::uint64_t captureSerial_ = 0;  // changes with every capture the window makes
    mutable std::mutex imageMutex_;
    std::shared_ptr<const platform::BgraImage> image_;  // newest finished picture
    std::atomic<bool> repaintQueued_{false};
    std::atomic<bool> focusQueued_{false};
    wxSize paintedSize_{0, 0};
    int colourMode_ = 0;
    float brightness_ = 0.0f, contrast_ = 1.0f;
};

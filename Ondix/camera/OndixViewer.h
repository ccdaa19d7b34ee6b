// The camera magnifier's window: the live, magnified camera picture painted over the whole client
// area, a top panel serving as title bar and a bottom panel with the picture commands, both over
// the picture, and a large status line. The renderer draws on its own thread and hands finished
// images to the window, which paints them on the GUI thread. At most one window exists; it is
// built when first opened and destroyed when closed.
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
    // When its error dialog is hidden, shows the no-camera message with the error code.
    void ShowCameraError();
    // Offers the gesture-model download when "/Camera/AI" is on and the manifest needs an update.
    void OfferAiModelUpdate();
    // The download question's OK: the main frame starts the updater.
    void OnAiModelUpdateAccepted();
    // Ends text mode: live frames again, the zoom of the reading's start, reading stopped.
    void LeaveTextMode();

    // RendererViewer: called from any thread; control changes are queued to the GUI thread.
    void ShowStatus(const std::wstring& text, bool force) override;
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
    void SaveState();
    bool Ready() const { return capture && renderer; }
    // Keeps the keyboard focus on the window itself (not while it is not on the screen).
    void FocusSelf();
    // The GUI thread's part of OnReadingStateChanged.
    void ReadingStateChanged();
    // The settings window shows a changed camera setting.
    void ReloadSettingsPage();
    // The text-mode rows of the key table; true when the key was one of them.
    bool TextModeKey(int code, int state);

    void OnPaint(wxPaintEvent& event);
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
    void ToggleFreeze();
    void NextColourMode();
    void ResetColours();
    void ChangeCamera();

private:
    wxPoint PointerInWindow(const wxMouseEvent& event) const;
    bool FromPicture(const wxMouseEvent& event) const;

    std::unique_ptr<RendererLink> link_;
    mutable std::mutex imageMutex_;
    std::shared_ptr<const platform::BgraImage> image_;  // newest finished picture
    std::atomic<bool> repaintQueued_{false};
    std::atomic<bool> focusQueued_{false};
    wxSize paintedSize_{0, 0};
    int colourMode_ = 0;
    float brightness_ = 0.0f, contrast_ = 1.0f;
};

// The screen panel: a small window with its own dark title bar (logo, stay-on-top pin, minimise,
// close) and one row of five toggle buttons that switch the screen features (highlight, larger
// text, lens, full screen, voice) and show their states. One per process, built hidden at start-up,
// shown from the dashboard, the tray menu and the program key with F1; the close button only hides
// it. GUI thread only; other threads reach it through thread events 8 and 9.
#pragma once

#include <vector>

#include "shell/windows/OndixFrame.h"

class wxBitmapButton;
class wxBitmapToggleButton;
class wxCommandEvent;
class wxPanel;
class wxShowEvent;
class wxSizeEvent;
class wxStaticBitmap;

class OndixMonPanel : public OndixFrame {
public:
    // The panel, built hidden on the first call.
    static OndixMonPanel* GetInstance();
    // The half-size pictures the panel loads while it is built, in that order (for
    // DecodeHalfSizeImagesAhead); the catalog must be loaded.
    static std::vector<wxString> ImageNames();
    // The panel when it was built, else null; never builds one.
    static OndixMonPanel* GetExisting();
    // Shut-down: hides and destroys the panel and forgets it.
    static void DestroyInstance();

    // Sets the five buttons from the controller's feature switches (nothing before the first show).
    void RefreshState();
    void FocusDefaultControl() override;
    void OnActivated() override;
    void OnDeactivated() override;

    // The smallest size of the panel.
    static constexpr int kMinWidth = 660;
    static constexpr int kMinHeight = 210;

    bool shownOnce = false;
    wxPanel* titleBar = nullptr;
    wxStaticBitmap* logo = nullptr;
    wxBitmapToggleButton* topmostButton = nullptr;
    wxBitmapButton* minimiseButton = nullptr;
    wxBitmapButton* closeButton = nullptr;
    wxBitmapToggleButton* highlightButton = nullptr;
    wxBitmapToggleButton* largerTextButton = nullptr;
    wxBitmapToggleButton* lensButton = nullptr;
    wxBitmapToggleButton* fullScreenButton = nullptr;
    wxBitmapToggleButton* voiceButton = nullptr;

    void OnTopmostToggled(wxCommandEvent& event);
    void OnHighlightToggled(wxCommandEvent& event);
    void OnLargerTextToggled(wxCommandEvent& event);
    void OnLensToggled(wxCommandEvent& event);
    void OnFullScreenToggled(wxCommandEvent& event);
    void OnVoiceToggled(wxCommandEvent& event);

private:
    OndixMonPanel(const wxString& title, const wxPoint& pos, const wxSize& size);
    void OnShowEvent(wxShowEvent& event);
    void OnSizeEvent(wxSizeEvent& event);
    void ToggleMagnifier(bool on, int type);
    void SetTitleBarColour(const wxColour& colour);
};

// The main window in normal mode: a frameless window of at least 800 x 600 with its own dark title
// bar (product logo, sign-in or sign-out button, minimise, close), three large function buttons
// (camera, screen, settings) and a footer (terms and privacy links, the program's version, the
// maker's logo). It is the conductor that receives the thread events; closing it only hides it.
// It answers the private messages of a second start (11025 show the dashboard, 11026 settings
// copied, 11027 with 1 ask to quit). GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "shell/app/OndixConductor.h"

class wxBitmapButton;
class wxBoxSizer;
class wxGenericHyperlinkCtrl;
class wxHyperlinkEvent;
class wxPanel;
class wxStaticBitmap;
class wxStaticText;

constexpr std::uint32_t DASHBOARD_MSG_SHOW = 11025;
constexpr std::uint32_t DASHBOARD_MSG_SETTINGS_COPIED = 11026;
constexpr std::uint32_t DASHBOARD_MSG_QUIT = 11027;

class OndixDashboard : public OndixConductor {
public:
    // Start-up passes "Ondix", the default position and 800 x 600.
    OndixDashboard(const wxString& title, const wxPoint& pos, const wxSize& size);
    // The half-size pictures the constructor loads, in its order (for DecodeHalfSizeImagesAhead);
    // the catalog must be loaded.
    static std::vector<wxString> ImageNames();

    // Shows the sign-out button while a user is signed in (a guest is not), else the sign-in
    // button, at the same place in the title bar; sets the logos again.
    void RefreshAccountArea();

    // Title look: active "#383a49", inactive "#595c6b".
    void OnActivated() override;
    void OnDeactivated() override;
    // The camera button.
    void FocusDefaultControl() override;
    std::intptr_t HandleWindowMessage(std::uint32_t message, std::uintptr_t wParam,
                                      std::intptr_t lParam) override;

    // Function buttons: the camera toggles through thread event 11; the screen panel and the
    // settings window are brought forward by the show sequence (never hidden from here).
    void OnCameraButton(wxCommandEvent& event);
    void OnScreenButton(wxCommandEvent& event);
    void OnSettingsButton(wxCommandEvent& event);
    // Keeps the window at least 800 wide and 600 high, each dimension on its own.
    void OnSize(wxSizeEvent& event);
    // Opens a footer link's address (https: or mailto: only) with the default handler.
    void OnLink(wxHyperlinkEvent& event);

    wxPanel* mainPanel = nullptr;
    wxPanel* titlePanel = nullptr;
    wxStaticBitmap* titleLogo = nullptr;
    wxBitmapButton* minimizeButton = nullptr;
    wxBitmapButton* closeButton = nullptr;
    wxBoxSizer* accountSizer = nullptr;  // holds exactly one of the two account buttons
    wxBitmapButton* loginButton = nullptr;
    wxBoxSizer* bandSizer = nullptr;
    wxBitmapButton* logoutButton = nullptr;
    wxBitmapButton* cameraButton = nullptr;
    wxBitmapButton* screenButton = nullptr;
    wxBitmapButton* settingsButton = nullptr;
    wxStaticBitmap* companyLogo = nullptr;
    // The footer's links and version text (not needed by the window itself; kept for lookups).
    wxGenericHyperlinkCtrl* termsLink = nullptr;
    wxGenericHyperlinkCtrl* privacyLink = nullptr;
    wxStaticText* versionText = nullptr;

private:
    void SetTitleLook(const wxColour& colour);
};

// Handlers shared with other windows: the sign-in and sign-out buttons (the settings window's
// profile page binds OnLoginButton too) and the right-button release that opens the tray menu.
void OnLoginButton(wxCommandEvent& event);
void OnLogoutButton(wxCommandEvent& event);
void ShowTrayMenuOnRightUp(wxMouseEvent& event);

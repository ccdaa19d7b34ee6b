/*
 * Builds the main window once, in the constructor, as nested sizers on one panel; afterwards only
 * its state changes. RefreshAccountArea picks the account button by the current session and sets
 * both logos, so it can run only when all controls and sizers exist. Activation and deactivation
 * recolour the title bar through SetTitleLook. Clicks and private messages are handed on to
 * OndixApp, the screen panel, the settings window or the thread events; when the application
 * object or the target window does not exist, the request is dropped.
 */
#include "shell/windows/OndixDashboard.h"

#include <algorithm>
#include <vector>

#include <wx/bmpbuttn.h>
#include <wx/hyperlink.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "OndixApp.h"
#include "account/OndixAccount.h"
#include "features/panel/OndixMonPanel.h"
#include "settings/OndixSettings.h"
#include "shell/windows/ImageButton.h"
#include "shell/windows/ResourceImages.h"
#include "shell/windows/ShowSequence.h"
#include "shell/app/ThreadEvents.h"
#include "shell/windows/WebAddresses.h"
#include "shell/config/wxFileVersion.h"

namespace {

const wxColour kPanelColour("#f3f3f4");
const wxColour kTitleActive("#383a49");
const wxColour kTitleInactive("#595c6b");
constexpr int kMinWidth = 800;
constexpr int kMinHeight = 600;

// A function button's three images through the catalog (language variants).
ImageButtonImages FunctionImages(const char* normalId, const char* focusedId, const char* pressedId) {
    return {ImageNameFromCatalog(normalId), ImageNameFromCatalog(focusedId), ImageNameFromCatalog(pressedId)};
}

// The title bar's buttons and logos.
const ImageButtonImages kLoginImages{"Login", "Login_focused", "Login_pressed"};
const ImageButtonImages kLogoutImages{"Logout", "Logout_focused", "Logout_pressed"};
const ImageButtonImages kMinimizeImages{"Minimize", "Minimize_Focused", "Minimize_Pressed"};
const ImageButtonImages kCloseImages{"Close", "Close_Focused", "Close_Pressed"};
const char* const kTitleLogo = "title_logo";
const char* const kCompanyLogo = "dashboard_quendrix";

// The function buttons' names come from functions, not constants like the title bar's: a constant
// at this level would ask the catalog before main runs, when no language is loaded yet.
ImageButtonImages CameraImages() {
    return FunctionImages("fn_dashboard_camera", "fn_dashboard_camera_focused", "fn_dashboard_camera_pressed");
}
ImageButtonImages ScreenImages() {
    return FunctionImages("fn_dashboard_screen", "fn_dashboard_screen_focused", "fn_dashboard_screen_pressed");
}
ImageButtonImages SettingsImages() {
    return FunctionImages("fn_dashboard_settings", "fn_dashboard_settings_focused", "fn_dashboard_settings_pressed");
}

wxFont FooterFont(int points) {
    return wxFont(points, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_SEMIBOLD, false, "Arial");
}

// All three link colours are black, so a link looks the same before, under and after a click.
wxGenericHyperlinkCtrl* CreateLink(wxWindow* parent, const wxString& text, const wxString& address) {
    // No context menu: the link is only followed.
    auto* link = new wxGenericHyperlinkCtrl(parent, wxID_ANY, text, address, wxDefaultPosition, wxDefaultSize,
                                            wxHL_ALIGN_CENTRE | wxBORDER_NONE);
    link->SetFont(FooterFont(15));
    link->SetNormalColour(*wxBLACK);
    link->SetHoverColour(*wxBLACK);
    link->SetVisitedColour(*wxBLACK);
    return link;
}

wxString RunningProductVersion() {
    wxFileVersion version;
    version.Open();
    return version.GetProductVersionText();
}

}  // namespace

// Seven buttons with three images each and two logos give 7 * 3 + 2 = 23 names. A picture added to
// the constructor has to be added here too, or it is not decoded ahead.
std::vector<wxString> OndixDashboard::ImageNames() {
    std::vector<wxString> names;
    for (const ImageButtonImages& images :
         {kLoginImages, kLogoutImages, kMinimizeImages, kCloseImages, CameraImages(), ScreenImages(), SettingsImages()})
        names.insert(names.end(), {images.normal, images.focused, images.pressed});
    names.insert(names.end(), {kCompanyLogo, kTitleLogo});
    return names;
}

OndixDashboard::OndixDashboard(const wxString& title, const wxPoint& pos, const wxSize& size)
    : OndixConductor(title, pos, size) {
    SetTitle(_("Ondix"));
    OndixFrame* frame = this;

    // Windows made with new belong to their parent window, and sizers to the window or sizer they
    // are put in, so nothing here is deleted by hand.
    mainPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
    mainPanel->SetBackgroundColour(kPanelColour);
    mainPanel->SetLabel(_("Ondix"));
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);

    // Title bar.
    titlePanel = new wxPanel(mainPanel, wxID_ANY, wxDefaultPosition, wxSize(400, 90), wxTAB_TRAVERSAL | wxBORDER_NONE);
    titlePanel->SetBackgroundColour(kTitleActive);
    titlePanel->SetLabel(wxString());
    auto* titleSizer = new wxBoxSizer(wxHORIZONTAL);
    titleSizer->AddSpacer(8);
    // Starts without a picture; RefreshAccountArea sets the logo at the end of the constructor.
    titleLogo = new wxStaticBitmap(titlePanel, wxID_ANY, wxNullBitmap);
    titleSizer->Add(titleLogo, 0, wxALIGN_CENTER_VERTICAL);
    titleSizer->AddStretchSpacer();

    // Stays empty for now. Both account buttons are children of titlePanel but in no sizer until
    // RefreshAccountArea adds the one to show.
    accountSizer = new wxBoxSizer(wxHORIZONTAL);
    loginButton = CreateImageButton(titlePanel, kLoginImages, kTitleActive,
                                    _("로그인"), true);
    loginButton->Bind(wxEVT_BUTTON, &OnLoginButton);
    logoutButton = CreateImageButton(titlePanel, kLogoutImages, kTitleActive,
                                     _("로그아웃"), true);
    logoutButton->Bind(wxEVT_BUTTON, &OnLogoutButton);
    logoutButton->Bind(wxEVT_RIGHT_UP, &ShowTrayMenuOnRightUp);
    titleSizer->Add(accountSizer, 0, wxALIGN_TOP);
    titleSizer->AddSpacer(24);

    minimizeButton = CreateImageButton(titlePanel, kMinimizeImages, kTitleActive, _("최소화"), true);
    minimizeButton->Bind(wxEVT_BUTTON, &OndixFrame::OnMinimize, frame);
    minimizeButton->Bind(wxEVT_RIGHT_UP, &ShowTrayMenuOnRightUp);
    titleSizer->Add(minimizeButton, 0, wxALIGN_CENTER_VERTICAL);
    closeButton = CreateImageButton(titlePanel, kCloseImages, kTitleActive,
                                    _("닫기"), false);
    closeButton->Bind(wxEVT_BUTTON, &OndixFrame::OnCloseButton, frame);
    closeButton->Bind(wxEVT_RIGHT_UP, &ShowTrayMenuOnRightUp);
    titleSizer->Add(closeButton, 0, wxALIGN_CENTER_VERTICAL);
    titleSizer->AddSpacer(8);
    titleSizer->SetMinSize(400, 90);
    titlePanel->SetSizer(titleSizer);
    mainSizer->Add(titlePanel, 0, wxEXPAND);
    mainSizer->AddSpacer(4);

    // Nothing is added to this sizer here; its minimum height keeps a band of 80 pixels free under
    // the title bar. The stretch spacers before and after the function row share the remaining
    // height, so the row sits midway between band and footer.
    bandSizer = new wxBoxSizer(wxHORIZONTAL);
    bandSizer->SetMinSize(0, 80);
    mainSizer->Add(bandSizer, 0, wxEXPAND);
    mainSizer->AddStretchSpacer();

    // Function buttons.
    cameraButton = CreateImageButton(mainPanel, CameraImages(), kPanelColour, _("카메라"), true);
    cameraButton->Bind(wxEVT_BUTTON, &OndixDashboard::OnCameraButton, this);
    screenButton = CreateImageButton(mainPanel, ScreenImages(), kPanelColour, _("스크린"), true);
    screenButton->Bind(wxEVT_BUTTON, &OndixDashboard::OnScreenButton, this);
    settingsButton = CreateImageButton(mainPanel, SettingsImages(), kPanelColour, _("설정"), false);
    settingsButton->Bind(wxEVT_BUTTON, &OndixDashboard::OnSettingsButton, this);
    auto* functionRow = new wxBoxSizer(wxHORIZONTAL);
    functionRow->AddStretchSpacer();
    for (wxBitmapButton* button : {cameraButton, screenButton, settingsButton}) {
        button->Bind(wxEVT_RIGHT_UP, &ShowTrayMenuOnRightUp);
        // A gap goes before each button but the first: camera, 20, screen, 20, settings.
        if (button != cameraButton) functionRow->AddSpacer(20);
        functionRow->Add(button, 0, wxALIGN_CENTER_VERTICAL);
    }
    functionRow->AddStretchSpacer();
    mainSizer->Add(functionRow, 0, wxEXPAND);
    mainSizer->AddStretchSpacer();

    // Footer.
    termsLink = CreateLink(mainPanel, _("서비스이용약관"), _("서비스이용약관주소"));
    privacyLink = CreateLink(mainPanel, _("개인정보처리방침"), _("개인정보처리방침주소"));
    versionText = new wxStaticText(mainPanel, wxID_ANY, RunningProductVersion(), wxDefaultPosition, wxDefaultSize,
                                   wxALIGN_RIGHT);
    versionText->SetFont(FooterFont(14));
    versionText->SetForegroundColour(*wxBLACK);
    companyLogo = new wxStaticBitmap(mainPanel, wxID_ANY, LoadHalfSizeBitmap(kCompanyLogo));
    for (wxGenericHyperlinkCtrl* link : {termsLink, privacyLink}) {
        link->Bind(wxEVT_RIGHT_UP, &ShowTrayMenuOnRightUp);
        link->Bind(wxEVT_HYPERLINK, &OndixDashboard::OnLink, this);
    }
    auto* footer = new wxBoxSizer(wxHORIZONTAL);
    footer->AddSpacer(38);
    footer->Add(termsLink, 0, wxALIGN_CENTER_VERTICAL);
    footer->AddSpacer(44);
    footer->Add(privacyLink, 0, wxALIGN_CENTER_VERTICAL);
    footer->AddStretchSpacer();
    footer->Add(versionText, 0, wxALIGN_CENTER_VERTICAL);
    footer->Add(companyLogo, 0, wxALIGN_CENTER_VERTICAL);
    footer->AddSpacer(16);
    mainSizer->Add(footer, 0, wxEXPAND);
    mainSizer->AddSpacer(8);
    mainPanel->SetSizer(mainSizer);

    // The window is dragged by its surfaces; a right-button release on them opens the tray menu.
    for (wxWindow* surface : std::initializer_list<wxWindow*>{mainPanel, titlePanel, titleLogo, versionText, companyLogo}) {
        // Mouse events do not travel up to the parent window, so each surface needs its own
        // bindings. With the frame as handler object, a press on a child captures the mouse for
        // the frame, and the frame then receives the motion itself.
        surface->Bind(wxEVT_LEFT_DOWN, &OndixFrame::OnLeftDown, frame);
        surface->Bind(wxEVT_LEFT_UP, &OndixFrame::OnLeftUp, frame);
        surface->Bind(wxEVT_MOTION, &OndixFrame::OnMotion, frame);
        surface->Bind(wxEVT_RIGHT_UP, &ShowTrayMenuOnRightUp);
    }
    // Handlers added with Bind run before those of the event table. HideOnClose does not skip the
    // event, so OndixFrame::OnClose, which would destroy the window, is not reached.
    Bind(wxEVT_CLOSE_WINDOW, &HideOnClose);
    Bind(wxEVT_SIZE, &OndixDashboard::OnSize, this);

    // Has to come after everything above: it uses both account buttons, the logos, the close
    // button and the finished sizers.
    RefreshAccountArea();
    screenButton->SetFocus();
}

void OndixDashboard::RefreshAccountArea() {
    loginButton->Hide();
    logoutButton->Hide();
    // False takes the button out of the sizer without destroying it. Both buttons are used again
    // after the next sign-in or sign-out, and a window still held by a sizer must not be added a
    // second time.
    accountSizer->Clear(false);

    titleLogo->SetBitmap(LoadHalfSizeBitmap(kTitleLogo));
    titleLogo->Refresh();
    titleLogo->Layout();
    titlePanel->GetSizer()->Layout();
    companyLogo->SetBitmap(LoadHalfSizeBitmap(kCompanyLogo));
    companyLogo->Refresh();
    companyLogo->Layout();

    // Read afresh on each call, so the caller must call again after the session changes; nothing
    // here watches it.
    wxBitmapButton* shown = GetAccount()->HasUserSession() ? logoutButton : loginButton;
    shown->Show();
    accountSizer->Add(shown);

    closeButton->Refresh();
    // Laid out from the inside outwards: the two account buttons may differ in size, and the title
    // bar has to make room for the new one.
    accountSizer->Layout();
    titlePanel->GetSizer()->Layout();
    mainPanel->Layout();
}

// The buttons have a background of their own and would stand out if only the panel changed. The
// hidden account button is coloured as well, so it already matches when it is shown later.
void OndixDashboard::SetTitleLook(const wxColour& colour) {
    for (wxWindow* window : std::initializer_list<wxWindow*>{titlePanel, loginButton, logoutButton, minimizeButton, closeButton}) {
        window->SetBackgroundColour(colour);
        window->Refresh(true);
    }
    Layout();
}

void OndixDashboard::OnActivated() { SetTitleLook(kTitleActive); }

void OndixDashboard::OnDeactivated() { SetTitleLook(kTitleInactive); }

void OndixDashboard::FocusDefaultControl() { cameraButton->SetFocus(); }

// Only queues the event; the camera is not touched in this handler.
void OndixDashboard::OnCameraButton(wxCommandEvent&) { QueueThreadEvent(CONDUCTOR_EVT_TOGGLE_CAMERA); }

// Uses the panel only if it already exists; a click never creates one. The two callbacks, for the
// focus and for the state, hold the plain pointer, so the panel must outlive their use.
void OndixDashboard::OnScreenButton(wxCommandEvent&) {
    OndixMonPanel* panel = OndixMonPanel::GetExisting();
    if (!panel) return;
    BringWindowForward(panel, [panel] { panel->FocusDefaultControl(); }, [panel] { panel->RefreshState(); });
}

void OndixDashboard::OnSettingsButton(wxCommandEvent&) {
    OndixSettings* settings = GetSettingsWindow();
    if (!settings) return;
    BringWindowForward(settings, [settings] { settings->FocusDefaultControl(); },
                       [settings] { settings->ReloadCurrentPage(); });
}

// A window set to 700 x 900 becomes 800 x 900. SetSize raises another size event, but then the
// clamped size equals the actual one and the correction stops.
void OndixDashboard::OnSize(wxSizeEvent& event) {
    const wxSize size = event.GetSize();
    const wxSize clamped(std::max(size.x, kMinWidth), std::max(size.y, kMinHeight));
    if (clamped != size) SetSize(clamped);
    // Lets the frame's own size handling run too, which fits the content to the new size.
    event.Skip();
}

// The event is not skipped, so the link control does not open the address in the browser a second
// time by itself.
void OndixDashboard::OnLink(wxHyperlinkEvent& event) { OpenLink(event.GetURL()); }

// The result is 0 on every path, so the sender cannot tell a handled message from an unknown one.
// lParam is not used.
std::intptr_t OndixDashboard::HandleWindowMessage(std::uint32_t message, std::uintptr_t wParam,
                                                  std::intptr_t lParam) {
    OndixApp* app = OndixApp::Get();
    if (!app) return 0;
    switch (message) {
    case DASHBOARD_MSG_SHOW:
        app->ShowDashboard();
        break;
    case DASHBOARD_MSG_SETTINGS_COPIED:
        app->ShowMessage(_("설정복사완료"), true);
        break;
    case DASHBOARD_MSG_QUIT:
        // Any wParam other than 1 leaves the program running.
        if (wParam == 1) app->Quit(false);
        break;
    default:
        break;
    }
    return 0;
}

void OnLoginButton(wxCommandEvent&) {
    if (OndixApp* app = OndixApp::Get()) app->ShowLogin();
}

void OnLogoutButton(wxCommandEvent&) {
    if (OndixApp* app = OndixApp::Get()) app->AskLogout();
}

// Does not need the window that was clicked, so any window can bind it without a handler object.
void ShowTrayMenuOnRightUp(wxMouseEvent&) {
    if (OndixApp* app = OndixApp::Get()) app->ShowTrayMenu();
}

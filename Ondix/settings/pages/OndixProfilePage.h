// The Profile page: who is signed in (or the sign-in button), the display name kept by the service
// and the name this device is registered under, and the service's device-management and
// password-change pages. Each show of the page asks the service for the user's information again;
// the answer reloads the page through the main frame.
#pragma once

#include <wx/string.h>

#include "settings/OndixSettingsPage.h"

class wxBitmapButton;
class wxBoxSizer;
class wxButton;
class wxCommandEvent;
class wxFlexGridSizer;
class wxShowEvent;
class wxStaticText;
class wxTextCtrl;

class OndixProfilePage : public OndixSettingsPage {
public:
    explicit OndixProfilePage(wxWindow* parent);
    ~OndixProfilePage() override;

    void LoadSettings() override;

    // Completion of the user-information request (request pool): queues the session-refreshed
    // thread event, touches no window.
    static void OnSessionRefreshed();
    // Completion of the display-name request (request pool): the name reaches the page on the GUI
    // thread, through the live settings window; dropped when there is none.
    static void OnDisplayNameApplied(wxString displayName);

    static constexpr int kDisplayNameMaxUnits = 20;  // UTF-16 units
    static constexpr int kDeviceNameMaxBytes = 48;   // UTF-8 bytes
    // The length of a text in UTF-16 units and in UTF-8 bytes.
    static int Utf16Length(const wxString& text);
    static int Utf8Length(const wxString& text);

    wxString acceptedDeviceName;
    wxString acceptedDisplayName;
    wxStaticText* userNameLabel = nullptr;
    wxButton* loginButton = nullptr;  // the sign-in picture and its label, for the page's light background
    wxTextCtrl* displayNameText = nullptr;
    wxStaticText* displayNameCount = nullptr;
    wxTextCtrl* deviceNameText = nullptr;
    wxStaticText* deviceNameCount = nullptr;
    wxButton* applyDisplayNameButton = nullptr;
    wxButton* applyDeviceNameButton = nullptr;
    wxButton* deviceManagementButton = nullptr;
    wxButton* changePasswordButton = nullptr;
    wxStaticText* lockDownNotice = nullptr;
    wxBoxSizer* accountColumn = nullptr;
    wxFlexGridSizer* nameGrid = nullptr;

private:
    void OnNameText(wxCommandEvent& event);
    void OnNameEnter(wxCommandEvent& event);
    void OnApplyDisplayName(wxCommandEvent& event);
    void OnApplyDeviceName(wxCommandEvent& event);
    void OnDeviceManagement(wxCommandEvent& event);
    void OnChangePassword(wxCommandEvent& event);
    void OnLogin(wxCommandEvent& event);
    void OnProfileShow(wxShowEvent& event);
    void ApplyDisplayName();
    void ApplyDeviceName();
    // Sets a field without disturbing the user: the counts follow through OnNameText.
    void SetDisplayName(const wxString& name);
    void UpdateCounts();
};

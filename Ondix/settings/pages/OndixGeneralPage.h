// The General page: start after signing in, hide the dashboard at start-up, subtitle reading, the
// sign-in-screen registration and settings copy (elevated self-starts), the running version with
// the update state, and the maker's support and licence links.
#pragma once

#include "settings/OndixSettingsPage.h"

class OndixAccount;
class wxBitmapButton;
class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxCommandEvent;
class wxHyperlinkCtrl;
class wxStaticBoxSizer;
class wxStaticText;

class OndixGeneralPage : public OndixSettingsPage {
public:
    // The half-size picture of the support area's logo button.
    static constexpr const char* kLogoImage = "ondix_logo";
    explicit OndixGeneralPage(wxWindow* parent);

    void LoadSettings() override;
    // 1: the update button takes the version row's state slot; 0: "up to date" does.
    void SetUpdateState(int state) override;

    // Completions of the update check (request pool): they reach the page only through the thread
    // event of the update state.
    static void OnVersionChecked(OndixAccount* account);
    static void OnItemListChecked(OndixAccount* account);
    static void StartUpdaterInstall(OndixAccount* account);

    wxCheckBox* startAtSignInCheck = nullptr;
    wxCheckBox* hideOnStartupCheck = nullptr;
    wxChoice* subtitleChoice = nullptr;
    wxCheckBox* logonScreenCheck = nullptr;
    wxButton* copySettingsButton = nullptr;
    wxButton* updateButton = nullptr;
    wxStaticText* latestVersionLabel = nullptr;
    wxStaticText* versionText = nullptr;
    wxBitmapButton* logoButton = nullptr;
    wxHyperlinkCtrl* supportLink = nullptr;
    wxButton* licenceButton = nullptr;
    wxStaticText* lockDownNotice = nullptr;       // on the sign-in screen only
    wxStaticText* noSignInScreenNotice = nullptr;  // where there is no sign-in screen for us
    wxBoxSizer* mainSizer = nullptr;
    wxStaticBoxSizer* versionBox = nullptr;
    wxBoxSizer* versionRow = nullptr;
    wxBoxSizer* licenceRow = nullptr;

private:
    void OnStartAtSignIn(wxCommandEvent& event);
    void OnHideOnStartup(wxCommandEvent& event);
    void OnSubtitleMode(wxCommandEvent& event);
    void OnRunOnLogonScreen(wxCommandEvent& event);
    void OnCopySettingsToLogon(wxCommandEvent& event);
    void OnUpdateButton(wxCommandEvent& event);
    void OnLogoButton(wxCommandEvent& event);
    void OnSupportLink(wxCommandEvent& event);
    void OnOpenSourceLicences(wxCommandEvent& event);
    // Whether the sign-in-screen controls may act here (a sign-in screen exists, not locked down).
    bool SignInScreenActionsAllowed() const;
    // The elevated self-start with `option` behind the progress dialog, then the message.
    bool RunElevatedStep(const char* option, const wxString& progressTitle, const wxString& done,
                         const wxString& failed);
};

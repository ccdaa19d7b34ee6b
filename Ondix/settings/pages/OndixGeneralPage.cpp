/*
 * Builds the General page and connects its controls to the start-up registration, the
 * configuration, the screen reader's thread and the updater. LoadSettings fills the controls and,
 * unless the settings are locked down, starts a version check. Its completions are static, work on
 * the account alone and queue an update-state event; SetUpdateState then swaps the control shown
 * in the version row. Actions for the sign-in screen pass through RunElevatedStep, which waits
 * behind a progress dialog and reports the result. Lock-down is tested both when controls are
 * enabled and again in the handlers that start elevated steps or the updater.
 */
#include "settings/pages/OndixGeneralPage.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/hyperlink.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <gtk/gtk.h>

#include "OndixApp.h"
#include "account/OndixAccount.h"
#include "features/controller/ScreenFeatureController.h"
#include "platform/core/messages.h"
#include "reader/readers/AutomationThread.h"
#include "settings/ProgramRun.h"
#include "settings/SettingsLockDown.h"
#include "shell/app/ElevatedSelfStart.h"
#include "shell/app/ThreadEvents.h"
#include "shell/config/ConfigKeys.h"
#include "shell/config/ConfigStore.h"
#include "shell/config/RegistryIntegration.h"
#include "shell/config/wxFileVersion.h"
#include "shell/windows/AccessibleName.h"
#include "shell/windows/ResourceImages.h"
#include "shell/windows/UpdaterProcess.h"

namespace {

// Width in pixels at which the notices and the caution text are wrapped.
constexpr int kNoticeWrap = 560;

// The font is taken by value, so the caller's font keeps its size.
wxFont WithPoints(wxFont font, int points) {
    font.SetPointSize(points);
    return font;
}

// The logo as the logo button shows it while it has the focus or the pointer: inside a heavy
// yellow and black frame, the focus look of the program's own image buttons.
wxBitmap FocusedLogo(const wxBitmap& logo) {
    // A logo that failed to load has no usable size to build a frame from, so it is returned as it
    // is.
    if (!logo.IsOk()) return logo;
    constexpr int kYellow = 8, kBlack = 3;
    wxBitmap focused(logo.GetWidth(), logo.GetHeight());
    wxMemoryDC dc(focused);
    // The yellow ground shows through wherever the logo is transparent.
    dc.SetBackground(wxBrush(wxColour("#ffd400")));
    dc.Clear();
    dc.DrawBitmap(logo, 0, 0, true);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(wxColour("#ffd400"), kYellow));
    // A pen is centred on the outline, so the rectangle is moved in by half the pen's width to
    // keep the whole stroke inside the bitmap. For a logo of 200 x 80 it starts at (4, 4) and
    // measures 192 x 72, and the stroke fills the outer 8 pixels.
    dc.DrawRectangle(kYellow / 2, kYellow / 2, logo.GetWidth() - kYellow, logo.GetHeight() - kYellow);
    dc.SetPen(wxPen(*wxBLACK, kBlack));
    // Drawn last, over the yellow: a 3 pixel line centred on pixel 1 covers pixels 0 to 2, leaving
    // about 5 pixels of yellow inside it.
    dc.DrawRectangle(1, 1, logo.GetWidth() - 2, logo.GetHeight() - 2);
    return focused;
}

void ShowLogo(wxBitmapButton* button) {
    // Used by the constructor and by LoadSettings. The normal, focused and hovered pictures are
    // replaced together, so that they come from the same logo.
    const wxBitmap logo = LoadHalfSizeBitmap(OndixGeneralPage::kLogoImage);
    button->SetBitmapLabel(logo);
    const wxBitmap focused = FocusedLogo(logo);
    button->SetBitmapFocus(focused);
    button->SetBitmapCurrent(focused);
}

void ShowResult(bool success, const wxString& done, const wxString& failed) {
    // Without an application object the result goes unreported.
    if (OndixApp* app = OndixApp::Get()) app->ShowMessage(success ? done : failed, success);
}

}  // namespace

OndixGeneralPage::OndixGeneralPage(wxWindow* parent) : OndixSettingsPage(parent) {
    UsePageFont(16, 1000);
    mainSizer = new wxBoxSizer(wxVERTICAL);

    // The notice is created only under lock-down; elsewhere lockDownNotice stays null, so test it
    // before use. The same goes for noSignInScreenNotice further down.
    if (IsSettingsLockedDown()) {
        lockDownNotice = CreateNoticeLine(this, _("로그인화면잠금안내"), kNoticeWrap);
        mainSizer->Add(lockDownNotice, 0, wxEXPAND | wxALL, 5);
    }

    // Start-up.
    auto* startBox = new wxStaticBoxSizer(wxHORIZONTAL, this, _("실행"));
    // Controls in a group are children of its static box, not of the page, as wxWidgets advises
    // for static box sizers.
    wxWindow* startParent = startBox->GetStaticBox();
    auto* startColumn = new wxBoxSizer(wxVERTICAL);
    startColumn->AddSpacer(10);
    startAtSignInCheck = new wxCheckBox(startParent, wxID_ANY, _("시스템시작시자동실행"));
    startColumn->Add(startAtSignInCheck);
    startColumn->AddSpacer(8);
    hideOnStartupCheck = new wxCheckBox(startParent, wxID_ANY, _("실행할때시작화면숨기기"));
    startColumn->Add(hideOnStartupCheck);
    startColumn->AddSpacer(10);
    startBox->AddSpacer(10);
    startBox->Add(startColumn, 1, wxEXPAND);
    startBox->AddSpacer(16);

    // Experimental: subtitle reading.
    auto* labBox = new wxStaticBoxSizer(wxHORIZONTAL, this, _("실험실"));
    wxWindow* labParent = labBox->GetStaticBox();
    auto* labColumn = new wxBoxSizer(wxVERTICAL);
    labColumn->AddSpacer(5);
    auto* caution = new wxStaticText(labParent, wxID_ANY, _("실험실주의"));
    caution->SetForegroundColour(wxColour("#0000ff"));
    // Wrap puts line breaks into the present label, so a new text would have to be wrapped again.
    caution->Wrap(kNoticeWrap);
    labColumn->Add(caution);
    labColumn->AddSpacer(10);
    auto* subtitleBlock = new wxBoxSizer(wxVERTICAL);
    subtitleBlock->Add(new wxStaticText(labParent, wxID_ANY, _("자막읽기")), 0, wxEXPAND);
    subtitleBlock->AddSpacer(8);
    subtitleChoice = new wxChoice(labParent, wxID_ANY);
    // The position of an entry is the stored mode: 0 doesn't read, 1 reads while focused, 2 always
    // reads. LoadSettings selects by that number and OnSubtitleMode stores it, so reordering the
    // entries would change what saved settings mean.
    subtitleChoice->Append(_("읽지않기"));
    subtitleChoice->Append(_("포커스를가질때읽기"));
    subtitleChoice->Append(_("항상읽기"));
    subtitleBlock->Add(subtitleChoice, 0, wxEXPAND);
    labColumn->Add(subtitleBlock, 0, wxEXPAND);
    labColumn->AddSpacer(10);
    labBox->AddSpacer(10);
    labBox->Add(labColumn, 1, wxEXPAND);
    labBox->AddSpacer(10);

    // The sign-in screen.
    auto* logonBox = new wxStaticBoxSizer(wxVERTICAL, this, _("Windows로그인"));
    wxWindow* logonParent = logonBox->GetStaticBox();
    auto* logonColumn = new wxBoxSizer(wxVERTICAL);
    if (!HasAssistiveSignInScreen()) {
        noSignInScreenNotice = CreateNoticeLine(logonParent, _("로그인화면없음안내"), kNoticeWrap);
        logonColumn->Add(noSignInScreenNotice, 0, wxBOTTOM, 10);
    }
    logonScreenCheck = new wxCheckBox(logonParent, wxID_ANY, _("Windows로그인화면에서실행(관리자권한필요)"));
    SetOwnFont(logonScreenCheck, WithPoints(GetFont(), 13));
    logonScreenCheck->SetToolTip(logonScreenCheck->GetLabel());
    logonColumn->Add(logonScreenCheck);
    logonColumn->AddSpacer(16);
    copySettingsButton = new wxButton(logonParent, wxID_ANY, _("Windows로그인및보안화면에현재설정복사"));
    SetOwnFont(copySettingsButton, WithPoints(GetFont(), 13));
    copySettingsButton->SetToolTip(copySettingsButton->GetLabel());
    copySettingsButton->SetAuthNeeded();
    logonColumn->Add(copySettingsButton, 0, wxALIGN_LEFT);
    logonBox->AddSpacer(16);
    logonBox->Add(logonColumn, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    logonBox->AddSpacer(10);

    // Version: the number and a state slot that stays empty until a check has answered.
    versionBox = new wxStaticBoxSizer(wxVERTICAL, this, _("버전"));
    wxWindow* versionParent = versionBox->GetStaticBox();
    // The row starts with four items: spacer 0, version text 1, stretch spacer 2 and end spacer 3.
    // SetUpdateState counts on these positions, so an item added here means changing its slot
    // number.
    versionRow = new wxBoxSizer(wxHORIZONTAL);
    wxFileVersion version;
    version.Open();
    versionText = new wxStaticText(versionParent, wxID_ANY, wxString::Format("%s", version.GetProductVersionText()));
    versionRow->AddSpacer(10);
    versionRow->Add(versionText, 0, wxALIGN_CENTER_VERTICAL);
    versionRow->AddStretchSpacer();
    // This label and the update button are created hidden and outside the sizer; SetUpdateState
    // inserts one of them.
    latestVersionLabel = new wxStaticText(versionParent, wxID_ANY, _("최신버전입니다"));
    latestVersionLabel->Hide();
    updateButton = new wxButton(versionParent, wxID_ANY, _("업데이트"));
    updateButton->SetAuthNeeded();
    updateButton->Hide();
    versionRow->AddSpacer(10);
    versionBox->AddSpacer(16);
    versionBox->Add(versionRow, 1, wxEXPAND);
    versionBox->AddSpacer(10);

    // Customer support.
    auto* supportBox = new wxStaticBoxSizer(wxVERTICAL, this, _("고객지원"));
    wxWindow* supportParent = supportBox->GetStaticBox();
    auto* supportColumn = new wxBoxSizer(wxVERTICAL);
    supportColumn->AddSpacer(10);
    logoButton = new wxBitmapButton(supportParent, wxID_ANY, LoadHalfSizeBitmap(kLogoImage), wxDefaultPosition,
                                    wxDefaultSize, wxBORDER_NONE);
    logoButton->SetLabel(_("홈페이지"));
    ShowLogo(logoButton);
    supportColumn->Add(logoButton);
    supportColumn->AddSpacer(10);
    const wxString mail = SupportMailAddress();
    // The toolkit's own link: a link for assistive technology, with its focus mark.
    supportLink = new wxHyperlinkCtrl(supportParent, wxID_ANY, mail.empty() ? wxString(" ") : mail.Upper(),
                                             mail.empty() ? wxString() : "mailto:" + mail, wxDefaultPosition,
                                             wxDefaultSize, wxHL_CONTEXTMENU | wxHL_ALIGN_LEFT | wxBORDER_NONE);
    SetOwnFont(supportLink, SettingsFont(14, 700));
    if (GtkWidget* handle = supportLink->GetHandle())
        atk_object_set_role(gtk_widget_get_accessible(handle), ATK_ROLE_LINK);
    // One colour for all three states, so the link looks the same after it has been visited or
    // pointed at.
    supportLink->SetNormalColour(*wxBLACK);
    supportLink->SetHoverColour(*wxBLACK);
    supportLink->SetVisitedColour(*wxBLACK);
    supportColumn->Add(supportLink);
    supportColumn->AddSpacer(10);
    supportBox->AddSpacer(8);
    supportBox->Add(supportColumn, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    supportBox->AddSpacer(8);

    licenceRow = new wxBoxSizer(wxHORIZONTAL);
    licenceButton = new wxButton(this, wxID_ANY, _("오픈소스라이선스"));
    KeepAtLeast(licenceButton, wxSize(300, 60));
    licenceRow->AddStretchSpacer();
    licenceRow->Add(licenceButton);
    licenceRow->AddStretchSpacer();

    // The order of this array is the order of the groups on the page, with extra space before each
    // group but the first.
    wxSizer* groups[] = {startBox, labBox, logonBox, versionBox, supportBox, licenceRow};
    for (wxSizer* group : groups) {
        if (group != startBox) mainSizer->AddSpacer(10);
        mainSizer->Add(group, 0, wxEXPAND | wxALL, 5);
    }
    mainSizer->AddStretchSpacer();
    FinishLayout(mainSizer);

    // The choice's visible caption is a separate text, so its accessible name is put together from
    // the group title and that caption.
    SetAccessibleName(subtitleChoice, CaptionInGroup(_("실험실"), _("자막읽기")));
    SetAccessibleName(logoButton, _("홈페이지"));
    SetAccessibleName(supportLink, CaptionInGroup(_("고객지원"), supportLink->GetLabel()));

    // On the sign-in screen nothing here opens a browser or starts a program; without a sign-in
    // screen for assistive programs its two controls have nothing to act on.
    const bool locked = IsSettingsLockedDown();
    for (wxWindow* control : {static_cast<wxWindow*>(logoButton), static_cast<wxWindow*>(supportLink),
                              static_cast<wxWindow*>(licenceButton), static_cast<wxWindow*>(updateButton)})
        control->Enable(!locked);
    // Both controls follow the same test that their handlers repeat before acting.
    logonScreenCheck->Enable(SignInScreenActionsAllowed());
    copySettingsButton->Enable(SignInScreenActionsAllowed());

    startAtSignInCheck->Bind(wxEVT_CHECKBOX, &OndixGeneralPage::OnStartAtSignIn, this);
    hideOnStartupCheck->Bind(wxEVT_CHECKBOX, &OndixGeneralPage::OnHideOnStartup, this);
    // Bound on the page, which receives the event as it propagates up from the choice; the handler
    // therefore checks which control sent it.
    Bind(wxEVT_CHOICE, &OndixGeneralPage::OnSubtitleMode, this);
    logonScreenCheck->Bind(wxEVT_CHECKBOX, &OndixGeneralPage::OnRunOnLogonScreen, this);
    copySettingsButton->Bind(wxEVT_BUTTON, &OndixGeneralPage::OnCopySettingsToLogon, this);
    updateButton->Bind(wxEVT_BUTTON, &OndixGeneralPage::OnUpdateButton, this);
    logoButton->Bind(wxEVT_BUTTON, &OndixGeneralPage::OnLogoButton, this);
    // A handled wxEVT_HYPERLINK keeps the control from launching the URL itself, so the link opens
    // through OpenSettingsLink only.
    supportLink->Bind(wxEVT_HYPERLINK, &OndixGeneralPage::OnSupportLink, this);
    licenceButton->Bind(wxEVT_BUTTON, &OndixGeneralPage::OnOpenSourceLicences, this);
}

bool OndixGeneralPage::SignInScreenActionsAllowed() const {
    return HasAssistiveSignInScreen() && !IsSettingsLockedDown();
}

void OndixGeneralPage::LoadSettings() {
    // The two registration boxes show what is registered now, not a value remembered by the page.
    startAtSignInCheck->SetValue(IsStartAtSignInRegistered());
    hideOnStartupCheck->SetValue(GetHideOnStartup());
    logonScreenCheck->SetValue(IsLogonScreenRegistered());
    const std::int32_t mode = GetMonSubtitleMode();
    // With three entries the valid modes are 0 to 2. A stored 3 or -1 leaves the choice without a
    // selection instead of passing a bad index.
    subtitleChoice->SetSelection(mode >= 0 && mode < static_cast<std::int32_t>(subtitleChoice->GetCount())
                                     ? mode
                                     : wxNOT_FOUND);

    ShowLogo(logoButton);
    const wxString mail = SupportMailAddress();
    supportLink->SetLabel(mail.Upper());
    supportLink->SetURL(mail.empty() ? wxString() : "mailto:" + mail);
    // The new label can need another width, so the size and the minimum size are renewed before
    // the page is laid out again.
    supportLink->SetSize(supportLink->GetBestSize());
    supportLink->SetMinSize(supportLink->GetBestSize());
    // The accessible name contains the label, so it has to be set again after the label changes.
    SetAccessibleName(supportLink, CaptionInGroup(_("고객지원"), supportLink->GetLabel()));
    logoButton->Refresh();
    RelayoutPage();

    if (!IsSettingsLockedDown()) {
        OndixAccount* account = GetAccount();
        // The callback captures the account and not the page, so an answer that arrives after the
        // page is gone touches none of its members.
        account->CheckLatestVersion([account] { OnVersionChecked(account); }, true);
    }
}

void OndixGeneralPage::SetUpdateState(int state) {
    // Detaching a window from a sizer doesn't hide it, so both candidates are hidden first and
    // just the chosen one is shown again.
    updateButton->Hide();
    latestVersionLabel->Hide();
    // The slot is the item after the stretch spacer, when one is there.
    constexpr std::size_t kSlot = 3;
    // On the first call the row has 4 items, 4 > 4 is false and nothing is detached, so item 3 is
    // still the end spacer. The insertion makes it 5; on later calls 5 > 4 holds and the old
    // control is taken out of slot 3 before the new one goes in. Without the test the first call
    // would remove the end spacer.
    if (versionRow->GetItemCount() > kSlot + 1) versionRow->Detach(kSlot);
    // A state other than 1 shows the "up to date" label.
    wxWindow* shown = state == 1 ? static_cast<wxWindow*>(updateButton) : static_cast<wxWindow*>(latestVersionLabel);
    if (state == 1 && IsSettingsLockedDown()) shown = latestVersionLabel;  // never offered there
    shown->Show();
    versionRow->Insert(kSlot, shown, 0, wxALIGN_CENTER_VERTICAL);
    shown->SetSize(shown->GetBestSize());
    // The button and the label differ in size, so the layout is renewed from the row outwards to
    // the page.
    versionRow->Layout();
    versionBox->Layout();
    mainSizer->Layout();
    RelayoutPage();
}

void OndixGeneralPage::OnVersionChecked(OndixAccount* account) {
    // An update already known from the version check settles the state. Otherwise the item list is
    // fetched as a second step and OnItemListChecked decides from it, so one check queues its
    // state from just one of the two.
    if (account->updateAvailable.Get()) {
        QueueThreadEvent(CONDUCTOR_EVT_UPDATE_STATE, 1);
        return;
    }
    account->DownloadItemList([account] { OnItemListChecked(account); });
}

void OndixGeneralPage::OnItemListChecked(OndixAccount* account) {
    QueueThreadEvent(CONDUCTOR_EVT_UPDATE_STATE, account->IsUpdateNeeded() ? 1 : 0);
}

void OndixGeneralPage::StartUpdaterInstall(OndixAccount* account) {
    // Runs when the check started by the update button completes. If nothing needs updating, the
    // updater isn't launched.
    if (!account->IsUpdateNeeded()) return;
    LaunchUpdaterInBackground();
}

void OndixGeneralPage::OnStartAtSignIn(wxCommandEvent& event) { SetStartAtSignIn(startAtSignInCheck->GetValue()); }

void OndixGeneralPage::OnHideOnStartup(wxCommandEvent& event) {
    WriteConfigLong("/hideOnStartup", hideOnStartupCheck->GetValue() ? 1 : 0);
}

void OndixGeneralPage::OnSubtitleMode(wxCommandEvent& event) {
    const int selection = event.GetSelection();
    // Another choice's event, or one without a selection, must not be stored as a subtitle mode.
    if (selection == wxNOT_FOUND || event.GetEventObject() != subtitleChoice) return;
    SetMonSubtitleMode(selection);
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    // Without a published controller the mode is stored and nothing else happens.
    if (!controller) return;
    // Read before the new mode overwrites it, because the messages below depend on the change
    // between the two.
    const std::int32_t previous = controller->subtitleMode.load();
    // The mode is written before the message, so the reader's thread sees it when it handles it.
    controller->subtitleMode = selection;
    // A message is posted only when reading is switched on or off: 0 to 2 adds the handler and 2
    // to 0 removes it. A change from 1 to 2 posts nothing, as the handler is needed in both modes
    // and the new mode is already in the controller.
    if (selection == 0 && previous > 0)
        platform::postThreadMessage(controller->automationThreadId, READER_MSG_REMOVE_STRUCTURE_HANDLER);
    else if (selection > 0 && previous == 0)
        platform::postThreadMessage(controller->automationThreadId, READER_MSG_ADD_STRUCTURE_HANDLER);
}

bool OndixGeneralPage::RunElevatedStep(const char* option, const wxString& progressTitle, const wxString& done,
                                       const wxString& failed) {
    // The lambda keeps its own copy of the option instead of the caller's pointer.
    const std::string argument = option;
    const bool success = RunBehindProgress(this, progressTitle, [argument] { return RunOneShotElevated(argument); });
    ShowResult(success, done, failed);
    return success;
}

void OndixGeneralPage::OnRunOnLogonScreen(wxCommandEvent& event) {
    const bool wanted = logonScreenCheck->GetValue();
    if (SignInScreenActionsAllowed())
        RunElevatedStep(wanted ? "--logon-true" : "--logon-false", _("설정중"), _("설정완료"),
                        _("설정에실패하였습니다"));
    // The box is set from the actual registration, whatever the outcome. If the elevated step
    // failed or wasn't allowed, the tick goes back to the state that really holds.
    logonScreenCheck->SetValue(IsLogonScreenRegistered());
}

void OndixGeneralPage::OnCopySettingsToLogon(wxCommandEvent& event) {
    if (!SignInScreenActionsAllowed()) return;
    // The copy is made by a separately started process, which can't see settings held in this
    // one's memory. They have to be written out before it starts.
    WriteBackAllSettings();
    RunElevatedStep("--copy-settings", _("설정복사중"), _("설정복사완료"), _("설정복사에실패하였습니다"));
}

void OndixGeneralPage::OnUpdateButton(wxCommandEvent& event) {
    if (IsSettingsLockedDown()) return;
    OndixAccount* account = GetAccount();
    // The check is made afresh on the click, since the state shown in the row may be old. The
    // install is decided in the completion, after the answer is in.
    account->CheckLatestVersion([account] { StartUpdaterInstall(account); }, false);
}

void OndixGeneralPage::OnLogoButton(wxCommandEvent& event) { OpenSettingsLink(MakerSiteAddress(wxString())); }

void OndixGeneralPage::OnSupportLink(wxCommandEvent& event) { OpenSettingsLink(supportLink->GetURL()); }

void OndixGeneralPage::OnOpenSourceLicences(wxCommandEvent& event) { OpenSettingsLink(MakerSiteAddress("osl")); }

/*
 * Builds the profile page and keeps it in step with the account. Showing the page requests fresh
 * user information, and the completion only queues an event; LoadSettings copies the account's
 * state into the controls and puts either the user name or the sign-in button in one slot of the
 * account column. Typing passes through OnNameText, which remembers the last text within the limit
 * and restores it when an edit goes over. The apply buttons and Enter share the same two methods.
 */
#include "settings/pages/OndixProfilePage.h"

#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "account/OndixAccount.h"
#include "settings/OndixSettings.h"
#include "settings/SettingsLockDown.h"
#include "settings/SettingsPageList.h"
#include "shell/app/ThreadEvents.h"
#include "shell/config/RegistryIntegration.h"
#include "shell/windows/AccessibleName.h"
#include "shell/windows/ResourceImages.h"
#include "shell/windows/OndixDashboard.h"

namespace {

// What the page shows of the account, each field copied under its lock.
struct AccountView {
    wxString userName;
    wxString userDisplayName;
    bool signedIn = false;
};

AccountView ReadAccountView() {
    AccountView view;
    OndixAccount* account = GetAccount();
    view.userName = account->userName.Get();
    view.userDisplayName = account->userDisplayName.Get();
    view.signedIn = account->HasUserSession();
    return view;
}

// The sign-in button: the picture drawn for a light background, its label beside it, no frame of
// the toolkit's own (the picture has its focused and pressed looks).
wxButton* NewLoginButton(wxWindow* parent, const wxColour& background) {
    // The label is escaped so that an ampersand in a translation is shown and not taken as a
    // shortcut mark: "A & B" goes in as "A && B".
    auto* button = new wxButton(parent, wxID_ANY, wxControl::EscapeMnemonics(_("로그인")), wxDefaultPosition,
                                wxDefaultSize, wxBORDER_NONE);
    button->SetBitmap(LoadHalfSizeBitmap("Login_light"), wxLEFT);
    const wxBitmap focused = LoadHalfSizeBitmap("Login_light_focused");
    button->SetBitmapCurrent(focused);
    button->SetBitmapFocus(focused);
    button->SetBitmapPressed(LoadHalfSizeBitmap("Login_light_pressed"));
    button->SetBackgroundColour(background);
    return button;
}

// Sets a field's text without losing the caret at its end.
void ReplaceText(wxTextCtrl* field, const wxString& text) {
    // ChangeValue sends no wxEVT_TEXT, where SetValue would. OnNameText can therefore call this
    // without re-entering itself, and a caller has to refresh the counts on its own.
    field->ChangeValue(text);
    field->SetInsertionPointEnd();
}

}  // namespace

// The name fields stay empty here and are filled by LoadSettings. The sign-in button is created
// hidden and outside the sizer, while the user name takes the slot the two share.
OndixProfilePage::OndixProfilePage(wxWindow* parent) : OndixSettingsPage(parent) {
    UsePageFont(16, 1000);
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);
    const bool locked = IsSettingsLockedDown();
    if (locked) {
        lockDownNotice = CreateNoticeLine(this, _("로그인화면잠금안내"), 560);
        mainSizer->Add(lockDownNotice, 0, wxEXPAND | wxALL, 5);
    }

    auto* accountBox = new wxStaticBoxSizer(wxHORIZONTAL, this, _("계정"));
    wxWindow* box = accountBox->GetStaticBox();
    accountColumn = new wxBoxSizer(wxVERTICAL);
    // This spacer is item 0 of the column, which makes the user name item 1. LoadSettings swaps
    // the account item by that index, so nothing may be added before or between them.
    accountColumn->AddSpacer(10);

    userNameLabel = new wxStaticText(box, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                     wxALIGN_CENTRE_HORIZONTAL | wxST_ELLIPSIZE_MIDDLE | wxST_NO_AUTORESIZE);
    SetOwnFont(userNameLabel, SettingsFont(22, 1000));
    userNameLabel->SetLabelText(ReadAccountView().userName);
    loginButton = NewLoginButton(box, GetBackgroundColour());
    loginButton->Hide();
    accountColumn->Add(userNameLabel, 0, wxEXPAND);
    accountColumn->AddSpacer(40);

    nameGrid = new wxFlexGridSizer(3, 16, 24);
    nameGrid->AddGrowableCol(1, 1);
    auto addRow = [&](const wxString& caption, wxTextCtrl*& field, wxStaticText*& count, wxButton*& apply) {
        nameGrid->Add(new wxStaticText(box, wxID_ANY, caption), 0, wxALIGN_RIGHT | wxTOP, 8);
        auto* fieldColumn = new wxBoxSizer(wxVERTICAL);
        // Without wxTE_PROCESS_ENTER the field would raise no wxEVT_TEXT_ENTER and OnNameEnter
        // would not run.
        field = new wxTextCtrl(box, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
        KeepAtLeast(field, wxSize(300, 30));
        fieldColumn->Add(field, 1, wxEXPAND);
        fieldColumn->AddSpacer(8);
        count = new wxStaticText(box, wxID_ANY, wxString());
        fieldColumn->Add(count, 0, wxALIGN_RIGHT);
        nameGrid->Add(fieldColumn, 1, wxEXPAND);
        apply = new wxButton(box, wxID_ANY, _("적용"));
        nameGrid->Add(apply, 0, wxTOP, 2);
        SetAccessibleName(field, CaptionInGroup(_("계정"), caption));
        SetAccessibleName(apply, CaptionInGroup(caption, _("적용")));
    };
    addRow(_("표시이름"), displayNameText, displayNameCount, applyDisplayNameButton);
    addRow(_("기기이름"), deviceNameText, deviceNameCount, applyDeviceNameButton);
    // The display name also gets a limit in the control itself. The device name is limited in
    // bytes, which a character limit cannot express, so OnNameText alone checks it.
    displayNameText->SetMaxLength(kDisplayNameMaxUnits);
    accountColumn->Add(nameGrid, 0, wxALIGN_CENTER_HORIZONTAL);
    accountColumn->AddSpacer(20);

    auto* linkRow = new wxBoxSizer(wxHORIZONTAL);
    linkRow->AddStretchSpacer();
    deviceManagementButton = new wxButton(box, wxID_ANY, _("기기관리"));
    linkRow->Add(deviceManagementButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    linkRow->AddSpacer(40);
    changePasswordButton = new wxButton(box, wxID_ANY, _("비밀번호변경"));
    linkRow->Add(changePasswordButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    linkRow->AddStretchSpacer();
    accountColumn->Add(linkRow, 0, wxEXPAND);
    accountColumn->AddSpacer(10);

    accountBox->AddSpacer(5);
    accountBox->Add(accountColumn, 1, wxEXPAND | wxALL, 5);
    accountBox->AddSpacer(5);
    mainSizer->Add(accountBox, 0, wxEXPAND | wxALL, 5);
    mainSizer->AddStretchSpacer();
    FinishLayout(mainSizer);

    acceptedDeviceName = GetDeviceName();
    for (wxWindow* control : {static_cast<wxWindow*>(loginButton), static_cast<wxWindow*>(deviceManagementButton),
                              static_cast<wxWindow*>(changePasswordButton)})
        control->Enable(!locked);

    loginButton->Bind(wxEVT_BUTTON, &OndixProfilePage::OnLogin, this);
    displayNameText->Bind(wxEVT_TEXT, &OndixProfilePage::OnNameText, this);
    deviceNameText->Bind(wxEVT_TEXT, &OndixProfilePage::OnNameText, this);
    Bind(wxEVT_TEXT_ENTER, &OndixProfilePage::OnNameEnter, this);
    applyDisplayNameButton->Bind(wxEVT_BUTTON, &OndixProfilePage::OnApplyDisplayName, this);
    applyDeviceNameButton->Bind(wxEVT_BUTTON, &OndixProfilePage::OnApplyDeviceName, this);
    deviceManagementButton->Bind(wxEVT_BUTTON, &OndixProfilePage::OnDeviceManagement, this);
    changePasswordButton->Bind(wxEVT_BUTTON, &OndixProfilePage::OnChangePassword, this);
    Bind(wxEVT_SHOW, &OndixProfilePage::OnProfileShow, this);
}

OndixProfilePage::~OndixProfilePage() = default;

// A character above 0xFFFF takes a surrogate pair and counts 2, the rest count 1: the letter A
// followed by U+1F600 gives 3. Where the string hands out surrogate halves one by one, each half
// counts 1 and the total is the same.
int OndixProfilePage::Utf16Length(const wxString& text) {
    int units = 0;
    for (wxUniChar c : text) units += c.GetValue() > 0xFFFF ? 2 : 1;
    return units;
}

// A Hangul syllable takes 3 bytes in UTF-8, so a limit of 48 bytes holds 16 of them, or 48 ASCII
// letters.
int OndixProfilePage::Utf8Length(const wxString& text) { return static_cast<int>(text.utf8_string().size()); }

void OndixProfilePage::UpdateCounts() {
    displayNameCount->SetLabel(
        wxString::Format("%d/%d", Utf16Length(displayNameText->GetValue()), kDisplayNameMaxUnits));
    deviceNameCount->SetLabel(
        wxString::Format("%d/%d Bytes", Utf8Length(deviceNameText->GetValue()), kDeviceNameMaxBytes));
}

void OndixProfilePage::SetDisplayName(const wxString& name) {
    acceptedDisplayName = name;
    ReplaceText(displayNameText, name);
    UpdateCounts();
}

void OndixProfilePage::LoadSettings() {
    const AccountView view = ReadAccountView();
    userNameLabel->SetLabelText(view.userName);
    // A field the user is typing in keeps what was typed.
    wxWindow* focused = wxWindow::FindFocus();
    if (focused != displayNameText) SetDisplayName(view.userDisplayName);
    // The stored device name is read again here, so text typed but not applied is dropped by a
    // load once the field has lost focus.
    if (focused != deviceNameText) {
        acceptedDeviceName = GetDeviceName();
        ReplaceText(deviceNameText, acceptedDeviceName);
    }
    UpdateCounts();

    // Detach takes the item out of the sizer without destroying its window, so the same window can
    // be inserted again by this or a later load.
    if (accountColumn->GetItemCount() > 1) accountColumn->Detach(1);
    loginButton->SetBackgroundColour(GetBackgroundColour());
    wxWindow* shown = view.signedIn ? static_cast<wxWindow*>(userNameLabel) : static_cast<wxWindow*>(loginButton);
    wxWindow* hidden = view.signedIn ? static_cast<wxWindow*>(loginButton) : static_cast<wxWindow*>(userNameLabel);
    hidden->Hide();
    shown->Show();
    // The label spans the column and centres its own text, while the button keeps its size and is
    // centred by the sizer. The casts give the two flags, which belong to different enums, one
    // type.
    accountColumn->Insert(1, shown, 0, view.signedIn ? int(wxEXPAND) : int(wxALIGN_CENTER_HORIZONTAL));
    nameGrid->ShowItems(view.signedIn);
    accountColumn->Layout();
    RelayoutPage();
}

void OndixProfilePage::OnProfileShow(wxShowEvent& event) {
    event.Skip();
    if (!event.IsShown()) return;
    GetAccount()->GetUserInfo(&OndixProfilePage::OnSessionRefreshed, true);
}

void OndixProfilePage::OnSessionRefreshed() { QueueThreadEvent(CONDUCTOR_EVT_SESSION_REFRESHED); }

// The lambda holds its own copy of the name because it runs later. The page is looked up at that
// time and not captured, since the window may have closed in between; the cast gives null if no
// profile page is there, and the name is then dropped.
void OndixProfilePage::OnDisplayNameApplied(wxString displayName) {
    wxTheApp->CallAfter([displayName] {
        OndixSettings* window = ExistingSettingsWindow();
        if (!window || !window->ready) return;
        if (auto* page = dynamic_cast<OndixProfilePage*>(window->Page(kProfilePage))) page->SetDisplayName(displayName);
    });
}

// An edit over the limit is undone whole. With 48 bytes accepted in the device field, one more
// Hangul syllable makes 51, so the accepted text comes back; a paste that is too long is likewise
// refused and not cut short.
void OndixProfilePage::OnNameText(wxCommandEvent& event) {
    if (event.GetEventObject() == displayNameText) {
        // The field counts characters; a name also stays within 20 UTF-16 units.
        if (Utf16Length(displayNameText->GetValue()) > kDisplayNameMaxUnits) ReplaceText(displayNameText, acceptedDisplayName);
        acceptedDisplayName = displayNameText->GetValue();
    } else if (event.GetEventObject() == deviceNameText) {
        if (Utf8Length(deviceNameText->GetValue()) > kDeviceNameMaxBytes) ReplaceText(deviceNameText, acceptedDeviceName);
        acceptedDeviceName = deviceNameText->GetValue();
    } else {
        return;
    }
    UpdateCounts();
}

void OndixProfilePage::ApplyDisplayName() {
    GetAccount()->SetUserDisplayName(displayNameText->GetValue(), &OndixProfilePage::OnDisplayNameApplied);
}

// SetDevice is given no name, so the new one is stored before it is called. Its completion is
// empty: the page waits for no answer.
void OndixProfilePage::ApplyDeviceName() {
    SetDeviceName(deviceNameText->GetValue());
    GetAccount()->SetDevice([] {});
}

void OndixProfilePage::OnApplyDisplayName(wxCommandEvent&) { ApplyDisplayName(); }
void OndixProfilePage::OnApplyDeviceName(wxCommandEvent&) { ApplyDeviceName(); }

void OndixProfilePage::OnNameEnter(wxCommandEvent& event) {
    wxWindow* focused = wxWindow::FindFocus();
    if (focused == displayNameText)
        ApplyDisplayName();
    else if (focused == deviceNameText)
        ApplyDeviceName();
}

void OndixProfilePage::OnLogin(wxCommandEvent& event) {
    // Asked again at the click, since the constructor enabled or disabled the button by the state
    // at that time.
    if (IsSettingsLockedDown()) return;
    OnLoginButton(event);
}

void OndixProfilePage::OnDeviceManagement(wxCommandEvent&) {
    wxBusyCursor busy;
    OpenSettingsLink(CatalogAddress("기기관리주소"));
}

void OndixProfilePage::OnChangePassword(wxCommandEvent&) {
    wxBusyCursor busy;
    OpenSettingsLink(CatalogAddress("비밀번호변경주소"));
}

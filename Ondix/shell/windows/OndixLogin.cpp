/*
 * Collects an ID and a password and hands them to the account client, whose answer returns through
 * a static callback that only queues an event for the GUI thread. The second button does not
 * create anything: it brings forward the registration dialog that the app object already holds.
 * Both the close key and any other way of hiding the window end with an empty password field,
 * through ClearFields or OnShow.
 */
#include "shell/windows/OndixLogin.h"

#include <wx/button.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "OndixApp.h"
#include "account/OndixAccount.h"
#include "shell/windows/DialogParts.h"
#include "shell/windows/OndixJoin.h"
#include "shell/app/ThreadEvents.h"

// The base class gets a null parent whatever the caller passes, so no other window owns this
// dialog or destroys it along with itself.
OndixLogin::OndixLogin(wxWindow* /*parent*/)
    : wxDialog(nullptr, wxID_ANY, _("로그인"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "dialog") {
    PrepareDialog(this);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->AddSpacer(16);
    userField = AddLabelledField(this, column, _("아이디(이메일)"), 0);
    column->AddSpacer(16);
    passwordField = AddLabelledField(this, column, _("비밀번호"), wxTE_PASSWORD);
    column->AddSpacer(24);
    loginButton = NewDialogButton(this, _("로그인"));
    joinButton = NewDialogButton(this, _("회원가입"));
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(loginButton, 0, wxALIGN_CENTER_VERTICAL);
    buttons->AddSpacer(24);
    buttons->Add(joinButton, 0, wxALIGN_CENTER_VERTICAL);
    buttons->AddStretchSpacer();
    column->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL);
    column->AddSpacer(16);
    column->SetMinSize(400, 300);
    SetSizer(column);
    FitDialogToLayout(this);

    loginButton->Bind(wxEVT_BUTTON, &OndixLogin::OnLogin, this);
    joinButton->Bind(wxEVT_BUTTON, &OndixLogin::OnJoin, this);
    Bind(wxEVT_CHAR_HOOK, &OndixLogin::OnKeyDown, this);
    Bind(wxEVT_SHOW, &OndixLogin::OnShow, this);
    loginButton->SetFocus();
    // The default button is the one Enter activates, so a user can type the password and sign in
    // without the mouse.
    loginButton->SetDefault();
}

void OndixLogin::ClearFields() {
    userField->ChangeValue(wxString());
    passwordField->ChangeValue(wxString());
}

void OndixLogin::OnLogin(wxCommandEvent&) {
    // Sent as typed, empty fields included: the service answers.
    GetAccount()->Login(userField->GetValue(), passwordField->GetValue(), &OndixLogin::OnLoginAnswered);
}

// Does nothing while the app or its registration dialog does not exist. The dialog is centred
// before it is shown, so it does not appear elsewhere and jump; if it is already open it is only
// centred, raised and focused, and what was typed in it stays.
void OndixLogin::OnJoin(wxCommandEvent&) {
    OndixApp* app = OndixApp::Get();
    OndixJoin* join = app ? app->joinDialog : nullptr;
    if (!join) return;
    join->Centre(wxBOTH);
    join->Raise();
    if (!join->IsShown()) join->Show();
    join->SetFocus();
}

// The char hook sees a key before the focused control does. Skip passes every other key on;
// without it nothing could be typed into the fields.
void OndixLogin::OnKeyDown(wxKeyEvent& event) {
    if (IsCloseKey(event)) {
        ClearFields();
        Close();
        return;
    }
    event.Skip();
}

void OndixLogin::OnLoginAnswered() { QueueThreadEvent(CONDUCTOR_EVT_LOGIN_DONE); }

void OndixLogin::OnShow(wxShowEvent& event) {
    // The password does not stay in a hidden window.
    if (!event.IsShown()) passwordField->ChangeValue(wxString());
    event.Skip();
}

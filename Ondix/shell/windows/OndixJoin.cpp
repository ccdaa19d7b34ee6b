/*
 * Builds a modeless form and carries its input to the account client. A press of the button reads
 * the fields, passes three of them through FirstFailedCheck, and either shows the first complaint
 * or sends the request. The answer arrives on another thread, so it comes back only as a queued
 * event and touches no control. Closing goes through Close, and the show handler then wipes both
 * passwords whichever way the window was hidden.
 */
#include "shell/windows/OndixJoin.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "OndixApp.h"
#include "account/OndixAccount.h"
#include "shell/windows/DialogParts.h"
#include "shell/app/ThreadEvents.h"

namespace {
constexpr unsigned kDisplayNameLimit = 20;
}

OndixJoin::OndixJoin(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, _("회원가입"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "dialog") {
    PrepareDialog(this);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->SetMinSize(400, 400);
    column->AddSpacer(16);
    userField = AddLabelledField(this, column, _("아이디(이메일)"), 0);
    column->AddSpacer(16);
    passwordField = AddLabelledField(this, column, _("비밀번호"), wxTE_PASSWORD);
    column->AddSpacer(16);
    confirmField = AddLabelledField(this, column, _("비밀번호확인"), wxTE_PASSWORD);
    column->AddSpacer(16);
    displayNameField = AddLabelledField(this, column, _("표시이름(20자)"), 0);
    column->AddSpacer(24);
    registerButton = NewDialogButton(this, _("회원가입"));
    column->Add(registerButton, 0, wxALIGN_CENTER_HORIZONTAL);
    column->AddSpacer(16);
    SetSizer(column);
    FitToContent();

    // The control itself enforces the limit while the user types, so OnRegister passes the name on
    // without measuring it.
    displayNameField->SetMaxLength(kDisplayNameLimit);
    registerButton->Bind(wxEVT_BUTTON, &OndixJoin::OnRegister, this);
    Bind(wxEVT_CHAR_HOOK, &OndixJoin::OnKeyDown, this);
    Bind(wxEVT_SIZE, &OndixJoin::OnSize, this);
    Bind(wxEVT_SHOW, &OndixJoin::OnShow, this);
    registerButton->SetFocus();
    registerButton->SetDefault();
}

void OndixJoin::ClearFields() {
    for (wxTextCtrl* field : {userField, passwordField, confirmField, displayNameField})
        field->ChangeValue(wxString());
}

// The order of the tests decides the message: with all fields empty only the ID is reported, and
// "abc" against "abd" reaches the last test. The results are untranslated string literals, so the
// caller owns nothing and translates just before display.
const char* OndixJoin::FirstFailedCheck(const wxString& user, const wxString& password,
                                        const wxString& confirmation) {
    // Empty means no characters at all: blanks pass. Nothing else is checked here.
    if (user.empty()) return wxTRANSLATE("아이디를입력하세요");
    if (password.empty()) return wxTRANSLATE("비밀번호를입력하세요");
    if (confirmation.empty()) return wxTRANSLATE("비밀번호를한번더입력하세요");
    if (password != confirmation) return wxTRANSLATE("입력한비밀번호가서로일치하지않습니다");
    return "";
}

void OndixJoin::OnRegister(wxCommandEvent&) {
    const wxString user = userField->GetValue();
    const wxString password = passwordField->GetValue();
    const char* failed = FirstFailedCheck(user, password, confirmField->GetValue());
    // The success value is an empty string, not null, so the first character is what tells the two
    // cases apart. A failed check returns without sending even when there is no app to show the
    // message.
    if (*failed) {
        if (OndixApp* app = OndixApp::Get()) app->ShowMessage(wxGetTranslation(failed), false);
        return;
    }
    GetAccount()->RegisterUser(user, password, displayNameField->GetValue(), &OndixJoin::OnRegistrationAnswered);
}

void OndixJoin::OnKeyDown(wxKeyEvent& event) {
    if (IsCloseKey(event)) {
        ClearFields();
        Close();
        return;
    }
    event.Skip();
}

void OndixJoin::OnSize(wxSizeEvent& event) {
    FitToContent();
    event.Skip();
}

void OndixJoin::OnRegistrationAnswered() { QueueThreadEvent(CONDUCTOR_EVT_REGISTRATION_DONE); }

void OndixJoin::FitToContent() { FitDialogToLayout(this); }

// Runs for showing as well as hiding; only hiding clears, and the ID and display name are left
// alone.
void OndixJoin::OnShow(wxShowEvent& event) {
    // The passwords do not stay in a hidden window.
    if (!event.IsShown()) {
        passwordField->ChangeValue(wxString());
        confirmField->ChangeValue(wxString());
    }
    event.Skip();
}

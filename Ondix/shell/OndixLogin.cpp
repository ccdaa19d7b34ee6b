/*
 * Lays out a user name field above a masked password field, fits the dialog around them, and can
 * empty both without sending text events.
 */
#include "shell/OndixLogin.h"

#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

OndixLogin::OndixLogin(wxWindow* parent)
    : wxDialog(nullptr, wxID_ANY, _("로그인"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxSTAY_ON_TOP, "dialog") {
    userField = new wxTextCtrl(this, wxID_ANY);
    passwordField = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(userField, 0, wxEXPAND | wxALL, 16);
    // Without a top border the gap stays at the 16 pixels under the user field, not 32.
    column->Add(passwordField, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 16);
    SetSizerAndFit(column);
}

void OndixLogin::ClearFields() {
    userField->ChangeValue(wxString());
    passwordField->ChangeValue(wxString());
}

/*
 * Stacks four text fields in one column, sized to fit, and can empty them together. The fields are
 * children of the dialog, which destroys them with itself.
 */
#include "shell/OndixJoin.h"

#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

OndixJoin::OndixJoin(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, _("회원가입"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxSTAY_ON_TOP, "dialog") {
    // Creation order is also the default tab order, so it matches the order in the column below.
    userField = new wxTextCtrl(this, wxID_ANY);
    passwordField = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    confirmField = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    displayNameField = new wxTextCtrl(this, wxID_ANY);
    auto* column = new wxBoxSizer(wxVERTICAL);
    for (wxTextCtrl* field : {userField, passwordField, confirmField, displayNameField})
        column->Add(field, 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(column);
}

void OndixJoin::ClearFields() {
    // ChangeValue, unlike SetValue, sends no text event, so clearing does not look like typing.
    for (wxTextCtrl* field : {userField, passwordField, confirmField, displayNameField})
        field->ChangeValue(wxString());
}

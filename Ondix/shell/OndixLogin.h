// The sign-in dialog (user name and passphrase). Built once, hidden; shown by
// OndixApp::ShowLogin. Thread event 12 empties its fields and hides it after a sign-in.
#pragma once

#include <wx/dialog.h>

class wxTextCtrl;

class OndixLogin : public wxDialog {
public:
    explicit OndixLogin(wxWindow* parent = nullptr);

    // Sets both fields to the empty text.
    void ClearFields();

    wxTextCtrl* userField = nullptr;
    wxTextCtrl* passwordField = nullptr;
};

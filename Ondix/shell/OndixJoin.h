// The registration dialog (user name, passphrase twice, display name). Built once, hidden, with
// the sign-in dialog as parent. Thread event 14 empties its fields and hides it after a
// registration.
#pragma once

#include <wx/dialog.h>

class wxTextCtrl;

class OndixJoin : public wxDialog {
public:
    explicit OndixJoin(wxWindow* parent);

    // Sets the four fields to the empty text.
    void ClearFields();

    wxTextCtrl* userField = nullptr;
    wxTextCtrl* passwordField = nullptr;
    wxTextCtrl* confirmField = nullptr;
    wxTextCtrl* displayNameField = nullptr;
};

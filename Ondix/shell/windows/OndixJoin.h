// The registration dialog: ID (e-mail address), password, password confirmation and display name
// (at most 20 characters), and a button that asks the service to create the account after four
// checks (ID, password and confirmation present, password and confirmation equal). Built once,
// hidden, with the sign-in dialog as parent; thread event 14 empties its fields and hides it after
// a registration. Esc and Ctrl+W empty all fields and hide it; the close box hides it keeping the
// ID and display name. The passwords are never kept while the dialog is hidden. GUI thread only.
#pragma once

#include <wx/dialog.h>

class wxButton;
class wxTextCtrl;

class OndixJoin : public wxDialog {
public:
    explicit OndixJoin(wxWindow* parent);

    // Sets the four fields to the empty text.
    void ClearFields();

    void OnRegister(wxCommandEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnSize(wxSizeEvent& event);
    // The account client's completion (a request thread): queues thread event 14.
    static void OnRegistrationAnswered();

    // The message id of the first failed check ("" when all pass): the ID, the password and the
    // confirmation must not be empty, and the confirmation must equal the password exactly.
    static const char* FirstFailedCheck(const wxString& user, const wxString& password, const wxString& confirmation);

    wxTextCtrl* userField = nullptr;
    wxTextCtrl* passwordField = nullptr;
    wxTextCtrl* confirmField = nullptr;
    wxTextCtrl* displayNameField = nullptr;
    wxButton* registerButton = nullptr;

private:
    void OnShow(wxShowEvent& event);
    void FitToContent();
};

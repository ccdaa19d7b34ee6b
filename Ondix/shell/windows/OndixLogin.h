// The sign-in dialog: ID (the user's e-mail address) and password, a sign-in button and a button
// that opens the registration dialog. Built once, hidden; shown by OndixApp::ShowLogin. It only
// collects the input: the account client sends the request and reports failures; thread event 12
// empties the fields and hides the dialog after a sign-in. Esc and Ctrl+W empty both fields and
// hide it; the close box hides it keeping the ID. The password is never kept while the dialog is
// hidden. GUI thread only.
#pragma once

#include <wx/dialog.h>

class wxButton;
class wxTextCtrl;

class OndixLogin : public wxDialog {
public:
    // The parent is not used: the dialog is a top-level window of its own.
    explicit OndixLogin(wxWindow* parent = nullptr);

    // Sets both fields to the empty text.
    void ClearFields();

    void OnLogin(wxCommandEvent& event);
    void OnJoin(wxCommandEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    // The account client's completion (a request thread): queues thread event 12.
    static void OnLoginAnswered();

    wxTextCtrl* userField = nullptr;
    wxTextCtrl* passwordField = nullptr;
    wxButton* loginButton = nullptr;
    wxButton* joinButton = nullptr;

private:
    void OnShow(wxShowEvent& event);
};

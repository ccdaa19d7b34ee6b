/*
 * Wraps a release-notes pane and one OK button in a dialog. The constructor only lays out an empty
 * pane; the web view appears when Show first opens it, which keeps program start free of that
 * cost. The button and the close key both end in Close.
 */
#include "shell/windows/OndixVersionInfo.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>

#include "shell/windows/DialogParts.h"
#include "shell/windows/ReleaseNotesView.h"

// The title is left empty here because the version to put in it is known only later.
OndixVersionInfo::OndixVersionInfo(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, wxString(), wxDefaultPosition, wxSize(800, 600), wxDEFAULT_DIALOG_STYLE, "dialog") {
    PrepareDialog(this);
    releaseNotes = new ReleaseNotesPane(this);
    okButton = NewDialogButton(this, _("OK"));

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(okButton, 0, wxALIGN_CENTER_VERTICAL);
    buttons->AddStretchSpacer();
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->AddSpacer(10);
    // Only the pane has a proportion, so it takes the spare height and the button row keeps its
    // own.
    column->Add(releaseNotes, 1, wxEXPAND | wxALL, 10);
    column->AddSpacer(10);
    column->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL);
    column->AddSpacer(10);
    SetSizer(column);
    FitDialogToLayout(this);

    okButton->Bind(wxEVT_BUTTON, &OndixVersionInfo::OnOK, this);
    Bind(wxEVT_CHAR_HOOK, &OndixVersionInfo::OnKeyDown, this);
    Bind(wxEVT_SIZE, &OndixVersionInfo::OnSize, this);
    okButton->SetFocus();
    okButton->SetDefault();
}

// Overriding Show ties the loading to the first display, so callers need no separate step; later
// calls find the pane already opened.
bool OndixVersionInfo::Show(bool show) {
    if (show) releaseNotes->Open();
    return wxDialog::Show(show);
}

void OndixVersionInfo::OnOK(wxCommandEvent&) { Close(); }

void OndixVersionInfo::OnKeyDown(wxKeyEvent& event) {
    if (IsCloseKey(event)) {
        Close();
        return;
    }
    event.Skip();
}

void OndixVersionInfo::OnSize(wxSizeEvent& event) {
    FitDialogToLayout(this);
    event.Skip();
}

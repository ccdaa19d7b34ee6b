/*
 * Shows a question with a version line and release notes, and leaves the decision to whoever set
 * resultCallback. The owner is expected to set the version text and the callback before showing
 * the dialog; Show then opens the notes. OK calls the callback and leaves the window as it is, so
 * hiding it after OK is the callback's business, while the other ways out go through Close and
 * never reach the callback.
 */
#include "shell/windows/OndixUpdateInfo.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "shell/windows/DialogParts.h"
#include "shell/windows/OndixFrame.h"
#include "shell/windows/ReleaseNotesView.h"

OndixUpdateInfo::OndixUpdateInfo(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, _("Ondix"), wxDefaultPosition, wxSize(800, 600), wxDEFAULT_DIALOG_STYLE, "dialog") {
    PrepareDialog(this);

    wxBitmap icon;
    icon.CopyFromIcon(LoadAppIcon());
    auto* iconView = new wxStaticBitmap(this, wxID_ANY, icon, wxDefaultPosition, wxDefaultSize, 0, "staticBitmap");
    auto* question = new wxStaticText(this, wxID_ANY, _("업데이트질문"), wxDefaultPosition, wxDefaultSize, 0,
                                      "staticText");
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(iconView, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, wxSizerFlags::GetDefaultBorder());
    top->AddSpacer(8);
    top->Add(question, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, wxSizerFlags::GetDefaultBorder());

    // Starts empty and is filled by SetVersionText, since the dialog is built before a version is
    // known.
    versionText = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, "staticText");
    releaseNotes = new ReleaseNotesPane(this);
    okButton = NewDialogButton(this, _("OK"));
    cancelButton = NewDialogButton(this, _("Cancel"));
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(okButton, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, wxSizerFlags::GetDefaultBorder());
    buttons->AddSpacer(16);
    buttons->Add(cancelButton, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, wxSizerFlags::GetDefaultBorder());
    buttons->AddStretchSpacer();

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->AddSpacer(10);
    column->Add(top, 0, wxEXPAND | wxALL, 10);
    column->AddSpacer(16);
    column->Add(versionText, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    column->AddSpacer(8);
    // The proportion of 1 gives the notes all spare height; the other rows keep their natural
    // size.
    column->Add(releaseNotes, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    column->AddSpacer(16);
    column->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL);
    column->AddSpacer(10);
    SetSizer(column);
    FitDialogToLayout(this);

    okButton->Bind(wxEVT_BUTTON, &OndixUpdateInfo::OnOK, this);
    cancelButton->Bind(wxEVT_BUTTON, &OndixUpdateInfo::OnCancel, this);
    Bind(wxEVT_CHAR_HOOK, &OndixUpdateInfo::OnKeyDown, this);
    Bind(wxEVT_SIZE, &OndixUpdateInfo::OnSize, this);
    okButton->SetFocus();
    okButton->SetDefault();
}

// Drops the callback, and whatever it captured, before the base class destroys the child windows.
OndixUpdateInfo::~OndixUpdateInfo() { resultCallback = nullptr; }

// SetLabelText shows the text literally, so an "&" in it does not turn into an access-key mark as
// it would with SetLabel.
void OndixUpdateInfo::SetVersionText(const wxString& version) { versionText->SetLabelText(version); }

// Open works only on its first call, so showing the dialog again keeps the page already there.
// Hiding skips it, and a dialog that is never shown never loads the web view.
bool OndixUpdateInfo::Show(bool show) {
    if (show) releaseNotes->Open();
    return wxDialog::Show(show);
}

// Without a callback the press has no effect.
void OndixUpdateInfo::OnOK(wxCommandEvent&) {
    if (resultCallback) {
        DialogResultCallback callback = resultCallback;  // the callback may replace itself
        callback();
    }
}

void OndixUpdateInfo::OnCancel(wxCommandEvent&) { Close(); }

void OndixUpdateInfo::OnKeyDown(wxKeyEvent& event) {
    if (IsCloseKey(event)) {
        Close();
        return;
    }
    event.Skip();
}

// The layout is fitted again after each size change, and Skip lets the toolkit's own size handling
// run too.
void OndixUpdateInfo::OnSize(wxSizeEvent& event) {
    FitDialogToLayout(this);
    event.Skip();
}

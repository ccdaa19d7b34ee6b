#include "shell/windows/OndixVersionInfo.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/webview.h>

#include "shell/windows/DialogParts.h"
#include "shell/windows/ReleaseNotesView.h"

OndixVersionInfo::OndixVersionInfo(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, wxString(), wxDefaultPosition, wxSize(800, 600), wxDEFAULT_DIALOG_STYLE, "dialog") {
    PrepareDialog(this);
    const ReleaseNotesAddresses addresses = MakeReleaseNotesAddresses();
    pageAddress = addresses.page;
    englishAddress = addresses.english;
    webView = CreateReleaseNotesView(this, pageAddress);
    okButton = NewDialogButton(this, _("OK"));

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(okButton, 0, wxALIGN_CENTER_VERTICAL);
    buttons->AddStretchSpacer();
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->AddSpacer(10);
    if (webView)
        column->Add(webView, 1, wxEXPAND | wxALL, 10);
    else
        column->Add(800, 600, 1, wxEXPAND | wxALL, 10);
    column->AddSpacer(10);
    column->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL);
    column->AddSpacer(10);
    SetSizer(column);
    FitDialogToLayout(this);

    if (webView) webView->Bind(wxEVT_WEBVIEW_ERROR, &OndixVersionInfo::OnWebViewError, this);
    okButton->Bind(wxEVT_BUTTON, &OndixVersionInfo::OnOK, this);
    Bind(wxEVT_CHAR_HOOK, &OndixVersionInfo::OnKeyDown, this);
    Bind(wxEVT_SIZE, &OndixVersionInfo::OnSize, this);
    okButton->SetFocus();
    okButton->SetDefault();
}

void OndixVersionInfo::OnWebViewError(wxWebViewEvent& event) {
    if (!ShouldLoadEnglishPage(event.GetInt(), englishPage, event.GetURL(), englishAddress)) return;
    webView->LoadURL(englishAddress);
    englishPage = true;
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

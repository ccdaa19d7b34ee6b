/*
 * Holds one line of text for the offered version, empty until SetVersionText is called, and a
 * result callback.
 */
#include "shell/OndixUpdateInfo.h"

#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

OndixUpdateInfo::OndixUpdateInfo(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, _("Ondix"), wxDefaultPosition, wxSize(800, 600),
               wxDEFAULT_DIALOG_STYLE, "dialog") {
    versionText = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, "staticText");
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(versionText, 0, wxEXPAND | wxALL, 10);
    SetSizer(column);
}

// Runs before the members and the wxDialog base are destroyed, so the callback is already unset
// for the rest of the teardown.
OndixUpdateInfo::~OndixUpdateInfo() { resultCallback = nullptr; }

void OndixUpdateInfo::SetVersionText(const wxString& version) { versionText->SetLabel(version); }

// The release-notes dialog, shown once after the program was updated (OndixApp::HandleUpdateCheck
// sets its title to the version). It shows the maker's release-notes page in the catalog's
// language, falling back to the English page once when that page is not found. OK, Esc, Ctrl+W
// and the close box hide it. Built once, hidden, with the main frame as parent; the page starts
// loading when it is first shown. GUI thread only.
#pragma once

#include <wx/dialog.h>

class wxButton;
class ReleaseNotesPane;

class OndixVersionInfo : public wxDialog {
public:
    explicit OndixVersionInfo(wxWindow* parent);

    // Opens the release notes (their web view and first page load) before the dialog shows.
    bool Show(bool show = true) override;

    void OnOK(wxCommandEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnSize(wxSizeEvent& event);

    ReleaseNotesPane* releaseNotes = nullptr;
    wxButton* okButton = nullptr;
};

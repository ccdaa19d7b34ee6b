// The update question: offers the newer installer that was downloaded, with the version on offer
// and the release notes (the same page and English fallback as OndixVersionInfo). OK runs the
// stored result callback and nothing else; Cancel, Esc, Ctrl+W and the close box only hide it.
// Built once, hidden, with the main frame as parent. GUI thread only.
#pragma once

#include <wx/dialog.h>

#include "shell/windows/OndixDialog.h"  // DialogResultCallback

class wxButton;
class wxStaticText;
class ReleaseNotesPane;

class OndixUpdateInfo : public wxDialog {
public:
    explicit OndixUpdateInfo(wxWindow* parent);
    ~OndixUpdateInfo() override;

    // The version on offer, as shown.
    void SetVersionText(const wxString& version);

    // Opens the release notes (their web view and first page load) before the dialog shows.
    bool Show(bool show = true) override;

    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnSize(wxSizeEvent& event);

    wxStaticText* versionText = nullptr;
    ReleaseNotesPane* releaseNotes = nullptr;
    wxButton* okButton = nullptr;
    wxButton* cancelButton = nullptr;
    DialogResultCallback resultCallback;
};

// The release-notes dialog, shown once after the program was updated (OndixApp::HandleUpdateCheck
// sets its title to the version). It shows the maker's release-notes page in the catalog's
// language, falling back to the English page once when that page is not found. OK, Esc, Ctrl+W
// and the close box hide it. Built once, hidden, with the main frame as parent; the page starts
// loading then. GUI thread only.
#pragma once

#include <wx/dialog.h>

class wxButton;
class wxWebView;
class wxWebViewEvent;

class OndixVersionInfo : public wxDialog {
public:
    explicit OndixVersionInfo(wxWindow* parent);

    void OnWebViewError(wxWebViewEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnSize(wxSizeEvent& event);

    wxWebView* webView = nullptr;  // null where the platform has no web view
    wxButton* okButton = nullptr;
    bool englishPage = false;      // set once the English page was loaded in place of the first
    wxString pageAddress;          // the address in the catalog's language
    wxString englishAddress;
};

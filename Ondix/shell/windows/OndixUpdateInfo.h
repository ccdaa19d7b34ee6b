// The update question: offers the newer installer that was downloaded, with the version on offer
// and the release notes (the same page and English fallback as OndixVersionInfo). OK runs the
// stored result callback and nothing else; Cancel, Esc, Ctrl+W and the close box only hide it.
// Built once, hidden, with the main frame as parent. GUI thread only.
#pragma once

#include <wx/dialog.h>

#include "shell/windows/OndixDialog.h"  // DialogResultCallback

class wxButton;
class wxStaticText;
class wxWebView;
class wxWebViewEvent;

class OndixUpdateInfo : public wxDialog {
public:
    explicit OndixUpdateInfo(wxWindow* parent);
    ~OndixUpdateInfo() override;

    // The version on offer, as shown.
    void SetVersionText(const wxString& version);

    void OnWebViewError(wxWebViewEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnSize(wxSizeEvent& event);

    wxStaticText* versionText = nullptr;
    wxWebView* webView = nullptr;  // null where the platform has no web view
    wxButton* okButton = nullptr;
    wxButton* cancelButton = nullptr;
    bool englishPage = false;
    DialogResultCallback resultCallback;
    wxString pageAddress;
    wxString englishAddress;
};

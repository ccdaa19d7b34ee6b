// The release notes of the dialogs OndixVersionInfo and OndixUpdateInfo: the page of the maker's web
// host in the catalog's language, and the rule that falls back to the English page once.
#pragma once

#include <wx/panel.h>
#include <wx/string.h>

class wxWebView;

struct ReleaseNotesAddresses {
    wxString page;     // ".../note.htm?lang=<the catalog's language code>"; empty without a web host
    wxString english;  // the same with "lang=en"
};

// Built from the web-host setting and the catalog's translation of "언어코드".
ReleaseNotesAddresses MakeReleaseNotesAddresses();

// Whether a navigation error calls for the English page: only a not-found error, only while the
// English page was not tried yet, and not when the failed address is the English page itself.
bool ShouldLoadEnglishPage(int navigationError, bool englishTried, const wxString& failedAddress,
                           const wxString& englishAddress);

// The place of the release notes in a dialog (at least 800 x 600). The web view is made by the
// release-notes module when the dialog first opens (Open), and the page starts loading then;
// without a web host it shows a short notice that the release notes cannot be shown. GUI thread
// only.
class ReleaseNotesPane : public wxPanel {
public:
    explicit ReleaseNotesPane(wxWindow* parent);

    // The first call loads the module and makes the view; later calls do nothing. Without the
    // module or a web view the pane stays empty (logged once).
    void Open();

    // What a navigation error of the view does: the English page once, when ShouldLoadEnglishPage says so.
    void OnNavigationError(int error, const wxString& address);

    wxWebView* webView = nullptr;  // null until opened, or where there is no web view
    bool englishPage = false;      // set once the English page was loaded in place of the first
    wxString pageAddress;          // the address in the catalog's language
    wxString englishAddress;

private:
    bool opened_ = false;
};

// The web view of the release-notes dialogs (OndixVersionInfo, OndixUpdateInfo): the page of the
// maker's web host in the catalog's language, and the rule that falls back to the English page once.
#pragma once

#include <wx/string.h>

class wxWebView;
class wxWindow;

struct ReleaseNotesAddresses {
    wxString page;     // ".../note.htm?lang=<the catalog's language code>"; empty without a web host
    wxString english;  // the same with "lang=en"
};

// Built from the web-host setting and the catalog's translation of "언어코드".
ReleaseNotesAddresses MakeReleaseNotesAddresses();

// A web view (the platform's built-in browser, at least 800 x 600) that starts loading `address` at
// once. A page answered with status 404 or 410 is reported as a not-found navigation error with its
// address, like a host that cannot be found; the page itself still shows. Without an address the
// view shows a short notice that the release notes cannot be shown. Null when the platform has no
// web view.
wxWebView* CreateReleaseNotesView(wxWindow* parent, const wxString& address);

// Whether a navigation error calls for the English page: only a not-found error, only while the
// English page was not tried yet, and not when the failed address is the English page itself.
bool ShouldLoadEnglishPage(int navigationError, bool englishTried, const wxString& failedAddress,
                           const wxString& englishAddress);

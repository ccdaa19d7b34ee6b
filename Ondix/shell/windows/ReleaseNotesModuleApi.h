// The release-notes module (libOndixWebView.so in the program folder): the toolkit's web view and
// the WebKit it brings live there, so that the program loads them only when release notes are
// first shown. Both sides are built from this tree with the same toolchain and toolkit.
#pragma once

class wxString;
class wxWebView;
class wxWindow;

inline constexpr const char kReleaseNotesModuleName[] = "libOndixWebView.so";

// Called with the navigation error code (wxWebViewNavigationError) and the failed address; a
// page answered 404 or 410 comes as a not-found error too.
using ReleaseNotesErrorFn = void (*)(void* context, int error, const wxString& address);

// "OndixCreateReleaseNotesView": a web view (at least 800 x 600) in `parent` that starts loading
// `address`, or shows `notice` (HTML) when the address is empty. Null when the platform has no web
// view.
using CreateReleaseNotesViewFn = wxWebView* (*)(wxWindow* parent, const wxString& address, const wxString& notice,
                                                ReleaseNotesErrorFn onError, void* context);
// "OndixLoadReleaseNotes": loads `address` in a view made by the function above.
using LoadReleaseNotesFn = void (*)(wxWebView* view, const wxString& address);

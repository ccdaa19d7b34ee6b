// libOndixWebView.so: the release notes' web view. Only this module links the toolkit's web view
// (and so WebKit); the program loads it when release notes are first shown.
#include <dlfcn.h>

#include <wx/log.h>
#include <wx/webview.h>

#include "shell/windows/ReleaseNotesModuleApi.h"

#define ONDIX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The WebKit view behind wxWebView on this platform reports an HTTP error page as a page that
// loaded. Its response status is read through WebKit's C interface when the load is committed;
// the functions are those of the WebKit library the toolkit's web view has loaded already, so no
// WebKit header or link step is needed here.
struct WebKitFunctions {
    using ConnectFn = unsigned long (*)(void*, const char*, void (*)(), void*, void*, int);
    using ResourceFn = void* (*)(void*);
    using ResponseFn = void* (*)(void*);
    using StatusFn = unsigned (*)(void*);
    using UriFn = const char* (*)(void*);
    ConnectFn connect = nullptr;
    ResourceFn mainResource = nullptr;
    ResponseFn response = nullptr;
    StatusFn status = nullptr;
    UriFn uri = nullptr;

    static const WebKitFunctions& Get() {
        static const WebKitFunctions functions = [] {
            WebKitFunctions f;
            f.connect = reinterpret_cast<ConnectFn>(::dlsym(RTLD_DEFAULT, "g_signal_connect_data"));
            f.mainResource = reinterpret_cast<ResourceFn>(::dlsym(RTLD_DEFAULT, "webkit_web_view_get_main_resource"));
            f.response = reinterpret_cast<ResponseFn>(::dlsym(RTLD_DEFAULT, "webkit_web_resource_get_response"));
            f.status = reinterpret_cast<StatusFn>(::dlsym(RTLD_DEFAULT, "webkit_uri_response_get_status_code"));
            f.uri = reinterpret_cast<UriFn>(::dlsym(RTLD_DEFAULT, "webkit_uri_response_get_uri"));
            return f;
        }();
        return functions;
    }
    bool Usable() const { return connect && mainResource && response && status && uri; }
};

constexpr int kLoadCommitted = 2;  // WEBKIT_LOAD_COMMITTED

// "load-changed" of the WebKit view: on commit, a main resource answered 404 or 410 becomes a
// not-found error event of the wx view, queued like the view's own error events.
void OnLoadChanged(void* webKitView, int loadEvent, void* data) {
    if (loadEvent != kLoadCommitted) return;
    const WebKitFunctions& f = WebKitFunctions::Get();
    void* resource = f.mainResource(webKitView);
    void* response = resource ? f.response(resource) : nullptr;
    if (!response) return;
    const unsigned status = f.status(response);
    if (status != 404 && status != 410) return;
    auto* view = static_cast<wxWebView*>(data);
    const char* address = f.uri(response);
    wxWebViewEvent event(wxEVT_WEBVIEW_ERROR, view->GetId(), wxString::FromUTF8(address ? address : ""), wxString());
    event.SetEventObject(view);
    event.SetInt(wxWEBVIEW_NAV_ERR_NOT_FOUND);
    event.SetString(wxString::Format("HTTP %u", status));
    view->GetEventHandler()->AddPendingEvent(event);
}

}  // namespace

ONDIX_EXPORT wxWebView* OndixCreateReleaseNotesView(wxWindow* parent, const wxString& address, const wxString& notice,
                                                    ReleaseNotesErrorFn onError, void* context) {
    if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault)) {
        wxLogInfo("No web view is available for the release notes.");
        return nullptr;
    }
    wxWebView* view = wxWebView::New(parent, wxID_ANY, address.empty() ? wxString(wxWebViewDefaultURLStr) : address,
                                     wxDefaultPosition, wxDefaultSize, wxWebViewBackendDefault, 0, "wxWebView");
    if (!view) return nullptr;
    view->SetMinSize(wxSize(800, 600));
    const WebKitFunctions& f = WebKitFunctions::Get();
    if (f.Usable() && view->GetNativeBackend())
        f.connect(view->GetNativeBackend(), "load-changed", reinterpret_cast<void (*)()>(&OnLoadChanged), view,
                  nullptr, 0);
    if (onError)
        view->Bind(wxEVT_WEBVIEW_ERROR, [onError, context](wxWebViewEvent& event) {
            onError(context, event.GetInt(), event.GetURL());
        });
    if (address.empty()) view->SetPage(notice, wxString());
    return view;
}

ONDIX_EXPORT void OndixLoadReleaseNotes(wxWebView* view, const wxString& address) {
    if (view) view->LoadURL(address);
}

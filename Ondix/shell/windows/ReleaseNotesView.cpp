/*
 * Shows a web page inside a panel without linking the program to the web view library. The pane
 * works out its two addresses when built, and Open then fetches the module's functions, has them
 * create the view and puts it into the sizer. Navigation errors come back through a plain function
 * pointer with the pane as context, and ShouldLoadEnglishPage decides whether to load the second
 * address.
 */
#include "shell/windows/ReleaseNotesView.h"

#include <dlfcn.h>

#include <string>

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/webview.h>  // the navigation error codes only; nothing of the web view is linked here

#include "platform/core/paths.h"
#include "shell/windows/ReleaseNotesModuleApi.h"
#include "shell/windows/WebAddresses.h"

namespace {

struct ReleaseNotesModule {
    CreateReleaseNotesViewFn create = nullptr;
    LoadReleaseNotesFn load = nullptr;

    // Loaded once, by absolute path from the program folder, and kept: the toolkit registers the
    // web view's classes, which must outlive every view. Null functions when it cannot be loaded.
    static const ReleaseNotesModule& Get() {
        // The static local runs the loader once and keeps its result, failures included, so a
        // missing module is neither tried nor logged again. The handle is never closed.
        static const ReleaseNotesModule module = [] {
            ReleaseNotesModule m;
            const std::string path = platform::paths()->programFolder() + "/" + kReleaseNotesModuleName;
            // A path that does not start with "/" is refused, so the library search path is not
            // consulted. In that case dlerror may have nothing to report, and the log names the
            // path instead.
            void* handle = path[0] == '/' ? ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
            if (!handle) {
                const char* why = ::dlerror();
                wxLogInfo("The release notes cannot be shown: %s", why ? why : path.c_str());
                return m;
            }
            m.create = reinterpret_cast<CreateReleaseNotesViewFn>(::dlsym(handle, "OndixCreateReleaseNotesView"));
            m.load = reinterpret_cast<LoadReleaseNotesFn>(::dlsym(handle, "OndixLoadReleaseNotes"));
            // Both functions or neither: callers test create alone and may then rely on load.
            if (!m.create || !m.load) m = ReleaseNotesModule();
            return m;
        }();
        return module;
    }
};

wxString NoticePage() {
    wxString text = _("릴리스노트를표시할수없음");
    // The "&" must go first. "a<b" becomes "a&lt;b"; in the other order the new "&" would be
    // escaped again, giving "a&amp;lt;b".
    text.Replace("&", "&amp;");
    text.Replace("<", "&lt;");
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
           "<body style=\"font-family: sans-serif; font-size: 28px; margin: 40px;\"><p>" +
           text + "</p></body></html>";
}

}  // namespace

ReleaseNotesAddresses MakeReleaseNotesAddresses() {
    const wxString host = GetReleaseNotesHost();
    return {MakeReleaseNotesAddress(host, _("언어코드")), MakeReleaseNotesAddress(host, "en")};
}

bool ShouldLoadEnglishPage(int navigationError, bool englishTried, const wxString& failedAddress,
                           const wxString& englishAddress) {
    // If the "lang=ko" page is not found, the English one is loaded; if that fails too, the test
    // is false and the loop ends. With an English catalog both addresses are equal, so the first
    // failure already stops here.
    return navigationError == wxWEBVIEW_NAV_ERR_NOT_FOUND && !englishTried && !englishAddress.empty() &&
           failedAddress != englishAddress;
}

ReleaseNotesPane::ReleaseNotesPane(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(800, 600), wxTAB_TRAVERSAL, "releaseNotes") {
    SetMinSize(wxSize(800, 600));
    SetSizer(new wxBoxSizer(wxVERTICAL));
    const ReleaseNotesAddresses addresses = MakeReleaseNotesAddresses();
    pageAddress = addresses.page;
    englishAddress = addresses.english;
}

void ReleaseNotesPane::Open() {
    if (opened_) return;
    // Set before anything can fail, so a failed attempt is not repeated at the next showing.
    opened_ = true;
    const ReleaseNotesModule& module = ReleaseNotesModule::Get();
    if (!module.create) return;
    // A lambda without captures converts to the plain function pointer the module expects; the
    // pane travels as the context. The view is a child of this pane, which therefore owns it.
    webView = module.create(
        this, pageAddress, pageAddress.empty() ? NoticePage() : wxString(),
        [](void* context, int error, const wxString& address) {
            static_cast<ReleaseNotesPane*>(context)->OnNavigationError(error, address);
        },
        this);
    if (!webView) return;
    GetSizer()->Add(webView, 1, wxEXPAND);
    Layout();
}

void ReleaseNotesPane::OnNavigationError(int error, const wxString& address) {
    if (!ShouldLoadEnglishPage(error, englishPage, address, englishAddress)) return;
    // No null test is needed for load, because an error can only come from a view the module made.
    ReleaseNotesModule::Get().load(webView, englishAddress);
    englishPage = true;
}

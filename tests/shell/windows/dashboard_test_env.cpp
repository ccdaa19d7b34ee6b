#include "dashboard_test_env.h"

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <glib-object.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/toplevel.h>
#include <wx/translation.h>
#include <wx/webview.h>

#include "platform/core/paths.h"
#include "platform/core/processes.h"
#include "shell/config/ConfigStore.h"

namespace dashtest {

namespace {
// A failed toolkit assertion fails the test instead of waiting for an answer in a dialog.
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
    ADD_FAILURE() << "toolkit assertion " << cond << " in " << func << " (" << file << ":" << line << "): " << msg;
}
const bool kAssertsFail = [] {
    wxSetAssertHandler(&FailOnAssert);
    return true;
}();
}  // namespace

void UseCatalog(const std::string& language) {
    // The message ids in the code are UTF-8 texts, as in the program (see its start-up).
    std::setlocale(LC_CTYPE, "C.UTF-8");
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(wxString::FromUTF8(testsupport::binDir() + "/locale"));
    auto* translations = new wxTranslations;
    if (!language.empty()) {
        translations->SetLanguage(wxString::FromUTF8(language));
        translations->AddCatalog("Ondix");
    }
    wxTranslations::Set(translations);
}

namespace {
gboolean NoteMapped(void*, void*, gpointer mapped) {
    *static_cast<bool*>(mapped) = true;
    return FALSE;
}
}  // namespace

bool ShowAndWait(wxTopLevelWindow* window) {
    const bool wasShown = window->IsShown();
    window->Show();
    if (!window->GetHandle()) return false;
    // The toolkit marks a top-level window shown at once but only maps it when the server says so;
    // a window hidden before that would show itself again on the late map. Wait for the map.
    bool mapped = wasShown;
    const gulong handler = g_signal_connect_after(window->GetHandle(), "map-event", G_CALLBACK(NoteMapped), &mapped);
    const bool ok = PumpUntil([&] { return mapped && window->IsShown() && window->IsShownOnScreen(); });
    g_signal_handler_disconnect(window->GetHandle(), handler);
    return ok;
}

void Click(wxWindow* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

void PressKey(wxWindow* window, int keyCode, bool control, bool shift) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = keyCode;
    event.m_controlDown = control;
    event.m_shiftDown = shift;
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}

wxString PageText(wxWebView* view) {
    wxString text;
    if (!view || !view->RunScript("document.body ? document.body.innerText : ''", &text)) return wxString();
    return text;
}

Environment::Environment() {
    // Pages the web view's disk cache kept from stand-ins of earlier runs: one on the port this
    // run's stand-in gets would be answered from the cache, and the stand-in would not see it.
    if (const char* program = g_get_prgname(); program && *program) {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(g_get_user_cache_dir()) / program / "WebKitCache", ignored);
    }
    testsupport::makeDirs(dir / "prog");
    testsupport::makeDirs(dir / "data/Ondix");
    paths->setExecutablePath(dir / "prog/Ondix");
    // The release notes' web view is a module of the program folder.
    const std::string webView = testsupport::binDir() + "/libOndixWebView.so";
    if (::symlink(webView.c_str(), (dir / "prog/libOndixWebView.so").c_str()) != 0) std::perror("symlink");
    paths->setLocalAppDataFolder(dir / "data");
    platform::setPaths(paths);
    platform::setProcesses(processes);
    CreateConfigLock();
}

void Environment::WriteSetting(const std::string& group, const std::string& key, const std::string& value) {
    WriteConfigString(wxString::FromUTF8("/" + group + "/" + key), wxString::FromUTF8(value));
}

}  // namespace dashtest

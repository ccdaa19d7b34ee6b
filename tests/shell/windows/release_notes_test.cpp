// The release-notes dialogs with a stand-in page server on 127.0.0.1: the page in the catalog's
// language, the English fallback once, and the addresses they are built from.
#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/webview.h>

#include "dashboard_test_env.h"
#include "page_server.h"
#include "shell/config/ConfigStore.h"
#include "shell/windows/OndixUpdateInfo.h"
#include "shell/windows/OndixVersionInfo.h"
#include "shell/windows/ReleaseNotesModuleApi.h"
#include "shell/windows/ReleaseNotesView.h"
#include "shell/windows/WebAddresses.h"

using namespace dashtest;

namespace {
// Serves both as the key into the server's table and as the recorded request target, once a
// language code is appended. It has to match what MakeReleaseNotesAddress puts after the host, or
// pages set here would be answered 404.
const std::string kNotes = "/resource/release_note/note.htm?lang=";

// Whether the release notes' module is in the process (asked without loading it).
bool ReleaseNotesModuleLoaded() {
    // ONDIX_BIN_DIR has to be set in the environment, since the result of getenv goes straight
    // into a string.
    const std::string path = std::string(std::getenv("ONDIX_BIN_DIR")) + "/" + kReleaseNotesModuleName;
    // RTLD_NOLOAD gives a handle if the library is already resident and null otherwise, so the
    // question cannot itself cause the loading it asks about.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    // The handle counts as one more reference to the module; giving it back keeps this check from
    // holding the module in the process.
    if (handle) ::dlclose(handle);
    return handle != nullptr;
}
}

TEST(ReleaseNotesAddress, WebHostSettingAndLanguageCode) {
    Environment env;
    struct Case {
        const char* setting;
        const char* host;  // empty: not taken
    };
    for (const Case& c : std::vector<Case>{{"https://www.example.com", "https://www.example.com"},
                                           {"https://www.example.com/", "https://www.example.com"},
                                           {"https://notes.example.com:8443", "https://notes.example.com:8443"},
                                           {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
                                           {"http://localhost:9", "http://localhost:9"},
                                           {"http://[::1]:80", "http://[::1]:80"},
                                           {"http://127.1.2.3", "http://127.1.2.3"},
                                           {"http://[0:0:0:0:0:0:0:1]", "http://[0:0:0:0:0:0:0:1]"},
                                           // names and addresses that only look like loopback
                                           {"http://127.example.net", ""},
                                           {"http://127.0.0.1.example.net:80", ""},
                                           {"http://127.0.0.256", ""},
                                           {"http://128.0.0.1", ""},
                                           {"http://[::2]", ""},
                                           {"http://[::ffff:10.0.0.1]", ""},
                                           {"http://www.example.com", ""},
                                           {"https://www.example.com/other/path", ""},
                                           {"https://user@www.example.com", ""},
                                           {"https://www.example.com:99999", ""},
                                           {"ftp://www.example.com", ""},
                                           {"javascript:alert(1)", ""},
                                           {"", ""}}) {
        // One environment serves the whole table, each row overwriting the last, so a host
        // remembered from an earlier row would fail the next comparison.
        env.WriteSetting("Service", "webHost", c.setting);
        EXPECT_EQ(GetReleaseNotesHost(), c.host) << c.setting;
    }
    EXPECT_EQ(MakeReleaseNotesAddress("https://h", "ko"), "https://h/resource/release_note/note.htm?lang=ko");
    // The code must stay one query value. Unescaped, "&x=1" would become a second parameter and
    // "#y" a fragment that is not sent to the host.
    EXPECT_EQ(MakeReleaseNotesAddress("https://h", "pt BR&x=1#y"),
              "https://h/resource/release_note/note.htm?lang=pt%20BR%26x%3D1%23y");
    // Escaping works on the UTF-8 bytes: four syllables of three bytes each give twelve escapes,
    // the first syllable being %EC%96%B8.
    EXPECT_EQ(MakeReleaseNotesAddress("https://h", wxString::FromUTF8("언어코드")),
              "https://h/resource/release_note/note.htm?lang=%EC%96%B8%EC%96%B4%EC%BD%94%EB%93%9C");
    // Without a host the result is empty rather than a bare path, so callers can tell that there
    // is no page to ask for.
    EXPECT_EQ(MakeReleaseNotesAddress("", "ko"), "");
}

TEST(ReleaseNotes, MissingLanguagePageFallsBackToEnglishOnce) {
    Environment env;
    PageServer server;
    // English alone is in the table, so the request for "ko" is answered 404 and sets off the
    // fallback.
    server.SetPage(kNotes + "en", {200, "<html><body><h1>Ondix 1.0.0.2</h1><p>What is new.</p></body></html>"});
    env.WriteSetting("Service", "webHost", server.Origin());
    UseCatalog("ko");

    // Web host and catalog are set before this, because the pane already holds its finished page
    // address when the constructor returns.
    auto* notes = new OndixVersionInfo(nullptr);
    ReleaseNotesPane* pane = notes->releaseNotes;
    EXPECT_EQ(pane->pageAddress, server.Origin() + kNotes + "ko");
    // Built hidden, the dialog neither loads the web view's module nor asks for the page.
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(pane->webView, nullptr);
    // This holds as long as nothing earlier in the same process has loaded the module.
    EXPECT_FALSE(ReleaseNotesModuleLoaded());
    EXPECT_TRUE(server.Requests().empty());

    // The first show loads the page, which falls back to English once.
    ASSERT_TRUE(ShowAndWait(notes));
    ASSERT_NE(pane->webView, nullptr);
    EXPECT_TRUE(ReleaseNotesModuleLoaded());
    // Waits for the recorded request instead of a fixed time; the web view works asynchronously
    // and may need long for its first page.
    ASSERT_TRUE(PumpUntil([&] { return server.CountRequests(kNotes + "en") == 1; }, std::chrono::seconds(30)));
    // The whole list is compared, so a wrong order, a repeated request or an extra one fails as
    // well.
    EXPECT_EQ(server.Requests(), (std::vector<std::string>{kNotes + "ko", kNotes + "en"}));
    EXPECT_TRUE(pane->englishPage);
    // The server records the request before the web view has moved to the new address, so the
    // address is polled.
    EXPECT_TRUE(PumpUntil([&] { return pane->webView->GetCurrentURL() == pane->englishAddress; }));

    // Only hidden by OK; shown again, nothing is loaded again.
    Click(notes->okButton);
    ASSERT_TRUE(PumpUntil([&] { return !notes->IsShown(); }));
    ASSERT_TRUE(ShowAndWait(notes));
    PumpFor(std::chrono::milliseconds(300));
    // Still the two requests of the first show, after 300 ms in which a reload would have reached
    // the server.
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST(ReleaseNotes, EnglishPageMissingTooLeavesTheErrorAndTriesNothingMore) {
    Environment env;
    PageServer server;  // no page at all: every request is answered 404
    // Status 410 leads to English just as 404 does. The English page is absent from the table and
    // gets the 404.
    server.SetPage(kNotes + "es", {410, "<html><body>gone</body></html>"});
    env.WriteSetting("Service", "webHost", server.Origin());
    UseCatalog("es");

    // The update question holds the same kind of pane as the version dialog, so the fallback is
    // tried through this window too.
    auto* question = new OndixUpdateInfo(nullptr);
    ASSERT_TRUE(ShowAndWait(question));
    ASSERT_NE(question->releaseNotes->webView, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return server.CountRequests(kNotes + "en") == 1; }, std::chrono::seconds(30)));
    ASSERT_TRUE(question->releaseNotes->englishPage);
    // Time for a loop to show itself: a pane that fell back again on the English error would add
    // more "en" requests to the list.
    PumpFor(std::chrono::milliseconds(500));
    EXPECT_EQ(server.Requests(), (std::vector<std::string>{kNotes + "es", kNotes + "en"}));
}

TEST(ReleaseNotes, PageInTheCatalogLanguageIsKeptAndOtherErrorsLoadNothing) {
    Environment env;
    PageServer server;
    server.SetPage(kNotes + "vi", {200, "<html><body>Ghi chú phát hành</body></html>"});
    env.WriteSetting("Service", "webHost", server.Origin());
    UseCatalog("vi");
    auto* dialog = new OndixVersionInfo(nullptr);
    ASSERT_TRUE(ShowAndWait(dialog));
    ReleaseNotesPane* notes = dialog->releaseNotes;
    ASSERT_TRUE(PumpUntil([&] { return server.CountRequests(kNotes + "vi") == 1; }, std::chrono::seconds(30)));
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_FALSE(notes->englishPage);

    // Errors other than not-found (here a refused connection) are left to the web view.
    wxWebViewEvent refused(wxEVT_WEBVIEW_ERROR, notes->webView->GetId(), notes->pageAddress, wxString());
    // The event is made by hand, with the page's own address, so that the error code alone decides
    // that no fallback follows.
    refused.SetInt(wxWEBVIEW_NAV_ERR_CONNECTION);
    notes->webView->GetEventHandler()->ProcessEvent(refused);
    // The opposite pairing: the code is not-found, but the address is the English one and not the
    // page being shown, so this must not start a fallback either.
    wxWebViewEvent englishMissing(wxEVT_WEBVIEW_ERROR, notes->webView->GetId(), notes->englishAddress, wxString());
    englishMissing.SetInt(wxWEBVIEW_NAV_ERR_NOT_FOUND);
    notes->webView->GetEventHandler()->ProcessEvent(englishMissing);
    // ProcessEvent runs the handlers before it returns, but a load started by one would reach the
    // server later.
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_FALSE(notes->englishPage);
    EXPECT_EQ(server.CountRequests(kNotes + "en"), 0);
}

TEST(ReleaseNotes, WithoutAWebHostNothingIsRequestedAndANoticeIsShown) {
    Environment env;
    // The notice is searched for by its English words below, so the catalog must be English.
    UseCatalog("en");
    auto* dialog = new OndixVersionInfo(nullptr);
    ReleaseNotesPane* notes = dialog->releaseNotes;
    EXPECT_EQ(notes->pageAddress, "");
    ASSERT_TRUE(ShowAndWait(dialog));
    // The web view is created even with an empty address, because the notice is shown as a page
    // inside it.
    ASSERT_NE(notes->webView, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return PageText(notes->webView).Contains("cannot be shown"); },
                          std::chrono::seconds(30)));
}

TEST(UpdateQuestion, OkCallsTheCallbackAndCancelEscCtrlWCloseOnlyHide) {
    Environment env;
    UseCatalog("en");
    auto* question = new OndixUpdateInfo(nullptr);
    EXPECT_EQ(question->GetTitle(), "Ondix");
    int calls = 0;
    ASSERT_TRUE(ShowAndWait(question));
    Click(question->okButton);  // no callback: nothing
    EXPECT_TRUE(question->IsShown());
    question->resultCallback = [&] { ++calls; };
    Click(question->okButton);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(question->IsShown()) << "OK alone does not hide";

    // Each round shows the dialog again after the previous one hid it. That the same pointer still
    // works after Close proves the dialog is hidden and not destroyed.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(ShowAndWait(question));
        if (i == 0) Click(question->cancelButton);
        if (i == 1) PressKey(question, WXK_ESCAPE);
        if (i == 2) PressKey(question, 'W', true);
        if (i == 3) question->Close();
        EXPECT_TRUE(PumpUntil([&] { return !question->IsShown(); })) << i;
    }
    // Still the one call from the OK click above: none of the four ways out ran the callback.
    EXPECT_EQ(calls, 1);
    // An ampersand in a wx label marks a shortcut letter and is dropped from the label text, so
    // SetVersionText has to escape it for the text to come back whole.
    question->SetVersionText("1.0.0.2 & more");
    EXPECT_EQ(question->versionText->GetLabelText(), "1.0.0.2 & more");
}

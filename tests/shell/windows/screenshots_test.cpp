// Screenshots of every window of the dashboard and its dialogs, in Korean and in English, saved
// under the build folder (ONDIX_SCREENSHOT_DIR) for a person to look at. The test checks only that
// each window was found on the screen and captured.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <wx/textctrl.h>
#include <wx/webview.h>

#include "account/OndixAccount.h"
#include "dashboard_test_env.h"
#include "page_server.h"
#include "shell/windows/OndixDashboard.h"
#include "shell/windows/OndixDialog.h"
#include "shell/windows/OndixJoin.h"
#include "shell/windows/OndixLogin.h"
#include "shell/windows/OndixUpdateInfo.h"
#include "shell/windows/OndixVersionInfo.h"
#include "shell/windows/ReleaseNotesView.h"

using namespace dashtest;

namespace {

std::string ScreenshotDir() {
    const char* dir = std::getenv("ONDIX_SCREENSHOT_DIR");
    return dir && *dir ? dir : testsupport::binDir() + "/../screenshots";
}

// Shows the window alone on the screen, finds it by its title and captures it.
void Capture(wxTopLevelWindow* window, const std::string& file) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(ShowAndWait(window));
    window->Raise();
    PumpFor(std::chrono::milliseconds(600));  // let it paint
    const std::string title = window->GetTitle().utf8_string();
    auto found = testsupport::runProcess({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"},
                                         std::chrono::seconds(10));
    ASSERT_EQ(found.exitCode, 0) << found.output;
    std::string id = found.output;
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
    id = id.substr(id.rfind('\n') == std::string::npos ? 0 : id.rfind('\n') + 1);
    testsupport::makeDirs(ScreenshotDir());
    const std::string path = ScreenshotDir() + "/" + file + ".png";
    auto shot = testsupport::runProcess({"import", "-window", id, path}, std::chrono::seconds(20));
    EXPECT_EQ(shot.exitCode, 0) << shot.output;
    EXPECT_TRUE(testsupport::fileExists(path));
    window->Hide();
    PumpFor(std::chrono::milliseconds(100));
}

void CaptureAll(const std::string& language) {
    Environment env;
    PageServer server;
    server.SetPage("/resource/release_note/note.htm?lang=en",
                   {200, "<html><body style='font: 24px sans-serif'><h1>Ondix 1.0.0.2</h1>"
                         "<ul><li>Larger buttons on the dashboard</li><li>Faster text recognition</li></ul>"
                         "</body></html>"});
    env.WriteSetting("Service", "webHost", server.Origin());
    UseCatalog(language);
    {
        OndixAccount* account = GetAccount();
        account->sessionToken.Set("guest");
        account->latestVersion.Set("1.0.0.2");
    }

    auto* dashboard = new OndixDashboard("Ondix", wxDefaultPosition, wxSize(800, 600));
    dashboard->Centre(wxBOTH);
    App()->mainFrame = dashboard;
    Capture(dashboard, "dashboard_" + language);

    auto* login = new OndixLogin(nullptr);
    login->userField->ChangeValue("me@example.com");
    login->passwordField->ChangeValue("secret");
    login->Centre(wxBOTH);
    Capture(login, "login_" + language);

    auto* join = new OndixJoin(login);
    join->Centre(wxBOTH);
    Capture(join, "join_" + language);

    auto* message = new OndixErrorDialog(nullptr, wxString(), _("Ondix"), wxOK | wxICON_ERROR | wxSTAY_ON_TOP);
    message->SetMessage(_("입력한비밀번호가서로일치하지않습니다"), false);
    message->Centre(wxBOTH);
    Capture(message, "message_" + language);

    auto* question = new OndixDialog(nullptr, _("종료_질문"), _("Ondix"), wxOK | wxCANCEL | wxICON_INFORMATION);
    question->Centre(wxBOTH);
    Capture(question, "question_" + language);

    auto* update = new OndixUpdateInfo(nullptr);
    update->SetVersionText("1.0.0.2");
    update->releaseNotes->Open();
    ASSERT_TRUE(PumpUntil([&] { return PageText(update->releaseNotes->webView).Contains("Ondix 1.0.0.2"); },
                          std::chrono::seconds(30)));
    update->Centre(wxBOTH);
    Capture(update, "update_question_" + language);

    auto* notes = new OndixVersionInfo(nullptr);
    notes->SetTitle("1.0.0.2");
    notes->releaseNotes->Open();
    ASSERT_TRUE(PumpUntil([&] { return PageText(notes->releaseNotes->webView).Contains("Ondix 1.0.0.2"); },
                          std::chrono::seconds(30)));
    notes->Centre(wxBOTH);
    Capture(notes, "release_notes_" + language);
}

}  // namespace

TEST(Screenshots, Korean) { CaptureAll("ko"); }

TEST(Screenshots, English) { CaptureAll("en"); }

// Screenshots of every window of the dashboard and its dialogs, in Korean and in English, saved
// under the build folder (ONDIX_SCREENSHOT_DIR) for a person to look at. Each picture is read back
// with tesseract: the window's own texts, in the language shown, must be there (a window captured
// blank, before it painted, another window or texts left untranslated fail).
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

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

// A text as compared with what tesseract reads: without blanks and punctuation, Latin letters in
// lower case (tesseract sets Korean syllables apart or together at will).
std::string Comparable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x80 && !std::isalnum(c) && c != '@') continue;
        out += static_cast<char>(c < 0x80 ? std::tolower(c) : c);
    }
    return out;
}

// The words of a text as compared, a Latin word and the Korean beside it apart ("Ondix를").
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream blanks(text);
    for (std::string part; blanks >> part;) {
        std::string word;
        for (std::size_t i = 0; i < part.size(); ++i) {
            const bool latin = static_cast<unsigned char>(part[i]) < 0x80;
            if (i > 0 && latin != (static_cast<unsigned char>(part[i - 1]) < 0x80) && !Comparable(word).empty()) {
                words.push_back(Comparable(word));
                word.clear();
            }
            word += part[i];
        }
        if (!Comparable(word).empty()) words.push_back(Comparable(word));
    }
    return words;
}

// What tesseract reads in a picture, enlarged and in grey (the windows' print is small for it).
std::string ReadPicture(const std::string& picture, const std::string& language) {
    const std::string large = picture + ".read.png";
    auto converted = testsupport::runProcess(
        {"convert", picture, "-colorspace", "Gray", "-resize", "300%", large}, std::chrono::seconds(60));
    if (converted.exitCode != 0) return {};
    auto read = testsupport::runProcess({"tesseract", large, "-", "-l", language == "ko" ? "kor+eng" : "eng", "--psm", "6"},
                                        std::chrono::seconds(120), {"OMP_THREAD_LIMIT=1"});
    ::unlink(large.c_str());
    return read.exitCode == 0 ? read.output : std::string();
}

// True when most words of each expected text are read (recognition misreads a letter now and then).
bool ShowsTexts(const std::string& read, const std::vector<wxString>& expected, std::string& missing) {
    const std::string seen = Comparable(read);
    bool all = true;
    for (const wxString& text : expected) {
        int count = 0, found = 0;
        for (const std::string& word : Words(text.utf8_string())) {
            ++count;
            if (seen.find(word) != std::string::npos) ++found;
        }
        if (count == 0 || found * 3 < count * 2) {
            all = false;
            missing += "\"" + text.utf8_string() + "\" ";
        }
    }
    return all;
}

// Shows the window alone on the screen, finds it by its title, captures it and reads the capture.
void Capture(wxTopLevelWindow* window, const std::string& file, const std::string& language,
             const std::vector<wxString>& expected) {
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
    ::unlink(path.c_str());
    // A window may paint after it is shown: captured again (bounded) until its texts are read.
    std::string read, missing;
    const bool shows = testsupport::waitFor([&] {
        missing.clear();
        auto shot = testsupport::runProcess({"import", "-window", id, path}, std::chrono::seconds(20));
        if (shot.exitCode != 0) {
            missing = "no capture: " + shot.output;
            return false;
        }
        read = ReadPicture(path, language);
        if (ShowsTexts(read, expected, missing)) return true;
        PumpFor(std::chrono::milliseconds(500));
        return false;
    }, std::chrono::seconds(60));
    EXPECT_TRUE(shows) << "not read in " << path << ": " << missing << "\nread:\n" << read;
    window->Hide();
    PumpFor(std::chrono::milliseconds(100));
}

// What each capture shows: a window of the program, made in the language under test.
enum class Shown { Dashboard, Login, Join, Message, Question, UpdateQuestion, ReleaseNotes };

struct ScreenshotCase {
    std::string language;
    Shown window;
    std::string file;
};

// Captures one window in one language. Each window is a test of its own, so each runs in a process
// of its own with its own bound: reading enlarged Korean captures takes its time on a loaded machine.
void CaptureOne(const ScreenshotCase& shot) {
    const std::string& language = shot.language;
    const std::string file = shot.file + "_" + language;
    Environment env;
    PageServer server;
    server.SetPage("/resource/release_note/note.htm?lang=en",
                   {200, "<html><body style='font: 24px sans-serif'><h1>Ondix 1.0.0.2</h1>"
                         "<ul><li>Larger buttons on the dashboard</li><li>Faster text recognition</li></ul>"
                         "</body></html>"});
    env.WriteSetting("Service", "webHost", server.Origin());
    UseCatalog(language);
    // The windows' texts below come through the catalog: it must be the language's, not the ids.
    ASSERT_NE(_("종료_질문"), wxString::FromUTF8("종료_질문")) << "no catalog for " << language;
    {
        OndixAccount* account = GetAccount();
        account->sessionToken.Set("guest");
        account->latestVersion.Set("1.0.0.2");
    }

    switch (shot.window) {
    case Shown::Dashboard: {
        auto* dashboard = new OndixDashboard("Ondix", wxDefaultPosition, wxSize(800, 600));
        dashboard->Centre(wxBOTH);
        App()->mainFrame = dashboard;
        Capture(dashboard, file, language, {_("서비스이용약관"), _("개인정보처리방침")});
        break;
    }
    case Shown::Login:
    case Shown::Join: {
        auto* login = new OndixLogin(nullptr);
        login->userField->ChangeValue("me@example.com");
        login->passwordField->ChangeValue("secret");
        login->Centre(wxBOTH);
        if (shot.window == Shown::Login) {
            Capture(login, file, language, {"me@example.com", _("비밀번호")});
            break;
        }
        auto* join = new OndixJoin(login);
        join->Centre(wxBOTH);
        Capture(join, file, language, {_("비밀번호확인")});
        break;
    }
    case Shown::Message: {
        auto* message = new OndixErrorDialog(nullptr, wxString(), _("Ondix"), wxOK | wxICON_ERROR | wxSTAY_ON_TOP);
        message->SetMessage(_("입력한비밀번호가서로일치하지않습니다"), false);
        message->Centre(wxBOTH);
        Capture(message, file, language, {_("입력한비밀번호가서로일치하지않습니다")});
        break;
    }
    case Shown::Question: {
        auto* question = new OndixDialog(nullptr, _("종료_질문"), _("Ondix"), wxOK | wxCANCEL | wxICON_INFORMATION);
        question->Centre(wxBOTH);
        Capture(question, file, language, {_("종료_질문")});
        break;
    }
    case Shown::UpdateQuestion: {
        auto* update = new OndixUpdateInfo(nullptr);
        update->SetVersionText("1.0.0.2");
        update->releaseNotes->Open();
        ASSERT_TRUE(PumpUntil([&] { return PageText(update->releaseNotes->webView).Contains("Ondix 1.0.0.2"); },
                              std::chrono::seconds(30)));
        update->Centre(wxBOTH);
        Capture(update, file, language, {_("업데이트질문"), "Larger buttons on the dashboard"});
        break;
    }
    case Shown::ReleaseNotes: {
        auto* notes = new OndixVersionInfo(nullptr);
        notes->SetTitle("1.0.0.2");
        notes->releaseNotes->Open();
        ASSERT_TRUE(PumpUntil([&] { return PageText(notes->releaseNotes->webView).Contains("Ondix 1.0.0.2"); },
                              std::chrono::seconds(30)));
        notes->Centre(wxBOTH);
        Capture(notes, file, language, {"Larger buttons on the dashboard"});
        break;
    }
    }
}

std::vector<ScreenshotCase> AllScreenshots() {
    const std::vector<std::pair<Shown, std::string>> windows = {
        {Shown::Dashboard, "dashboard"}, {Shown::Login, "login"},       {Shown::Join, "join"},
        {Shown::Message, "message"},     {Shown::Question, "question"}, {Shown::UpdateQuestion, "update_question"},
        {Shown::ReleaseNotes, "release_notes"}};
    std::vector<ScreenshotCase> cases;
    for (const char* language : {"ko", "en"})
        for (const auto& [window, file] : windows) cases.push_back({language, window, file});
    return cases;
}

class Screenshots : public testing::TestWithParam<ScreenshotCase> {};

}  // namespace

TEST_P(Screenshots, WindowShowsItsTextsInItsLanguage) { CaptureOne(GetParam()); }

INSTANTIATE_TEST_SUITE_P(EachWindow, Screenshots, testing::ValuesIn(AllScreenshots()),
                         [](const testing::TestParamInfo<ScreenshotCase>& info) {
                             return info.param.file + "_" + info.param.language;
                         });

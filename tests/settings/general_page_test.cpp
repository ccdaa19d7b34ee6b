// The General page against the application's own controller and configuration store: what each
// control writes and pushes into the live features, the elevated self-starts against stand-in
// programs, and the links.
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/hyperlink.h>
#include <wx/timer.h>

#include "features/controller/ScreenFeatureController.h"
#include "platform/core/messages.h"
#include "platform/core/processes.h"
#include "settings/SettingsPageList.h"
#include "settings/pages/OndixGeneralPage.h"
#include "settings_test_env.h"
#include "shell/windows/OndixDialog.h"
#include "shell/config/AutostartEntry.h"
#include "shell/config/ConfigKeys.h"
#include "shell/config/ConfigStore.h"
#include "shell/config/RegistryIntegration.h"

using namespace settingstest;

namespace {

// A thread with a message queue that records the thread messages posted to it.
class MessageRecorder {
public:
    MessageRecorder() {
        thread_ = std::thread([this] {
            id_ = platform::currentThreadId();
            platform::Message message;
            while (platform::getNextMessage(message)) {
                std::lock_guard<std::mutex> lock(mutex_);
                messages_.push_back(message.message);
            }
        });
        testsupport::waitFor([this] { return id_.load() != 0; });
    }
    ~MessageRecorder() {
        platform::runOnThread(id_, [] { platform::postQuitMessage(0); });
        thread_.join();
    }
    platform::ThreadId id() const { return id_; }
    std::vector<std::uint32_t> Take() {
        // Posted messages arrive in order; a marker posted last tells that the earlier ones are in.
        platform::postThreadMessage(id_, kMarker);
        testsupport::waitFor([this] {
            std::lock_guard<std::mutex> lock(mutex_);
            return !messages_.empty() && messages_.back() == kMarker;
        });
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::uint32_t> taken(messages_.begin(), messages_.end() - 1);
        messages_.clear();
        return taken;
    }

private:
    static constexpr std::uint32_t kMarker = 0x7fff;
    std::thread thread_;
    std::atomic<platform::ThreadId> id_{0};
    std::mutex mutex_;
    std::vector<std::uint32_t> messages_;
};

}  // namespace

TEST(GeneralPage, SubtitleModeStoresAndSwitchesTheReader) {
    SettingsEnv env;
    env.Start();
    env.ShowWindow();
    auto* page = env.PageAt<OndixGeneralPage>(kGeneralPage);
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    ASSERT_NE(controller, nullptr);
    MessageRecorder reader;
    controller->automationThreadId = reader.id();

    struct Step {
        int choice;
        std::vector<std::uint32_t> posted;
    };
    EXPECT_EQ(page->subtitleChoice->GetSelection(), 0) << "absent reads as 0";
    for (const Step& step : {Step{2, {11025}}, Step{1, {}}, Step{1, {}}, Step{0, {11026}}, Step{1, {11025}}}) {
        Choose(page->subtitleChoice, step.choice);
        EXPECT_EQ(GetMonSubtitleMode(), step.choice);
        EXPECT_EQ(controller->subtitleMode.load(), step.choice);
        EXPECT_EQ(reader.Take(), step.posted) << "to " << step.choice;
    }
    // A stored value outside 0-2 selects nothing.
    WriteConfigLong("/Mon/subtitleMode", 5);
    page->LoadSettings();
    EXPECT_EQ(page->subtitleChoice->GetSelection(), wxNOT_FOUND);
}

TEST(GeneralPage, StartUpChecksWriteTheirKeysAndTheAutostartEntry) {
    SettingsEnv env;
    env.Start();
    env.ShowWindow();
    auto* page = env.PageAt<OndixGeneralPage>(kGeneralPage);
    const std::string entry = env.dir / "config/autostart/Ondix.desktop";

    SetCheck(page->startAtSignInCheck, true);
    EXPECT_TRUE(IsStartAtSignInRegistered());
    const std::string text = testsupport::readFile(entry);
    EXPECT_NE(text.find("Exec=\"" + env.programFolder() + "/Ondix\" --ease-of-access\n"), std::string::npos) << text;
    SetCheck(page->startAtSignInCheck, false);
    EXPECT_FALSE(IsStartAtSignInRegistered());
    EXPECT_FALSE(testsupport::fileExists(entry));

    SetCheck(page->hideOnStartupCheck, true);
    EXPECT_NE(env.Setting(env.userIni()).find("hideOnStartup=1"), std::string::npos);
    SetCheck(page->hideOnStartupCheck, false);
    EXPECT_NE(env.Setting(env.userIni()).find("hideOnStartup=0"), std::string::npos);
    EXPECT_FALSE(GetHideOnStartup());
}

// Elevated self-starts and the download against stand-in programs in the program folder; the
// real process back end, with an elevation helper that only runs the program.
namespace {

// A stand-in program: waits until the test's GUI thread has made `go` (so a GUI thread that is
// not running its events fails the run), then ends with `code`.
void WriteStandIn(const std::string& path, const std::string& go, int code) {
    testsupport::writeFile(path, "#!/bin/sh\nfor i in $(seq 200); do [ -e '" + go + "' ] && exit " +
                                     std::to_string(code) + "; sleep 0.05; done\nexit 99\n");
    ::chmod(path.c_str(), 0755);
}

}  // namespace

TEST(GeneralPage, ElevatedStartsReportTheirOutcomeWhileTheGuiRuns) {
    SettingsEnv env;
    env.desktop->setAssistiveSignInScreen(true);
    env.Start();
    platform::ElevationSettings elevation;
    elevation.helper = "/usr/bin/env";
    elevation.useHelperWhenRoot = true;
    platform::setProcesses(platform::makeSystemProcesses(elevation));
    env.ShowWindow();
    auto* page = env.PageAt<OndixGeneralPage>(kGeneralPage);
    ASSERT_TRUE(page->logonScreenCheck->IsEnabled());
    ASSERT_TRUE(page->copySettingsButton->IsEnabled());

    const std::string go = env.dir / "go";
    struct Case {
        const char* what;
        int exitCode;  // -1: no program
        bool copy;
        bool information;  // the success message
    };
    for (const Case& c : {Case{"copy ok", 1, true, true}, Case{"copy 0", 0, true, false},
                          Case{"logon ok", 1, false, true}, Case{"logon 2", 2, false, false},
                          Case{"logon none", -1, false, false}}) {
        ::unlink(go.c_str());
        // The program itself, or OndixAdmin where the job needs elevation: the same stand-in.
        ::unlink((env.programFolder() + "/Ondix").c_str());
        ::unlink((env.programFolder() + "/OndixAdmin").c_str());
        if (App()->messageDialog) App()->messageDialog->Hide();
        if (c.exitCode >= 0) WriteStandIn(env.programFolder() + "/Ondix", go, c.exitCode);
        if (c.exitCode >= 0) WriteStandIn(env.programFolder() + "/OndixAdmin", go, c.exitCode);
        // The GUI thread makes the file the stand-in waits for: only while its events run.
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { testsupport::writeFile(go, "go"); });
        timer.StartOnce(100);
        if (c.copy)
            Click(page->copySettingsButton);
        else
            SetCheck(page->logonScreenCheck, true);
        timer.Stop();
        const wxString expected = c.copy ? (c.information ? wxString::FromUTF8("설정을 로그인 화면에 복사했습니다.")
                                                          : wxString::FromUTF8("설정 복사에 실패하였습니다."))
                                         : (c.information ? wxString::FromUTF8("설정을 마쳤습니다.")
                                                          : wxString::FromUTF8("설정에 실패하였습니다."));
        EXPECT_TRUE(PumpUntil([&] { return env.MessageText() == expected; })) << c.what << ": " << env.MessageText();
        EXPECT_EQ(env.MessageIsInformation(), c.information) << c.what;
        if (c.exitCode >= 0) { EXPECT_TRUE(testsupport::fileExists(go)) << c.what << ": the GUI ran meanwhile"; }
        // The box shows what is registered (the stand-in registers nothing).
        if (!c.copy) { EXPECT_FALSE(page->logonScreenCheck->GetValue()) << c.what; }
    }
    // The copy writes every setting back before it starts.
    EXPECT_NE(env.Setting(env.userIni()).find("subtitleMode="), std::string::npos);
}

TEST(GeneralPage, LinksOpenTheCatalogAddresses) {
    SettingsEnv env("es");
    env.Start();
    env.ShowWindow();
    auto* page = env.PageAt<OndixGeneralPage>(kGeneralPage);
    EXPECT_EQ(page->supportLink->GetLabel(), "SUPPORT@EXAMPLE.COM");
    Click(page->logoButton);
    Click(page->licenceButton);
    wxHyperlinkEvent link(page->supportLink, page->supportLink->GetId(), page->supportLink->GetURL());
    page->supportLink->GetEventHandler()->ProcessEvent(link);
    const std::vector<std::string> expected = {"https://www.example.com/ondix/es/",
                                               "https://www.example.com/ondix/es/osl", "mailto:support@example.com"};
    ASSERT_TRUE(testsupport::waitFor([&] { return env.processes->opened().size() == 3; }));
    auto opened = env.processes->opened();
    std::sort(opened.begin(), opened.end());
    auto sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(opened, sorted);
}

// The start-up update decision, the updater launch over the fake process table, and the update
// question's offer and answer.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/stattext.h>

#include "account/OndixAccount.h"
#include "dashboard_test_env.h"
#include "shell/windows/OndixDialog.h"
#include "shell/windows/OndixUpdateInfo.h"
#include "shell/windows/UpdateDecision.h"
#include "shell/windows/UpdaterProcess.h"

using namespace dashtest;

// Runs the decision as a plain function of five inputs, with no process or setting touched.
TEST(UpdateDecision, Table) {
    struct Case {
        const char* name;
        // Whether items are outdated, and whether the program was started with --noupdate.
        bool needed, noUpdate;
        const char *manifest, *running, *stored;
        bool launch, notes, store;
    };
    const std::vector<Case> cases = {
        {"outdated items start the updater", true, false, "1.0.0.2", "1.0.0.2", "1.0.0.1", true, false, false},
        {"--noupdate: no updater, notes still decided", true, true, "1.0.0.2", "1.0.0.2", "1.0.0.1", false, true, true},
        {"first start of a newer version", false, false, "1.0.0.2", "1.0.0.2", "1.0.0.1", false, true, true},
        {"same version again", false, false, "1.0.0.2", "1.0.0.2", "1.0.0.2", false, false, true},
        {"nothing stored yet", false, false, "1.0.0.2", "1.0.0.2", "", false, false, true},
        {"older than the stored one", false, false, "1.0.0.2", "1.0.0.2", "1.0.1.0", false, false, true},
        {"missing fields count as 0", false, false, "1.2", "1.2.0.0", "1.1", false, true, true},
        {"manifest of another version", false, false, "1.0.0.3", "1.0.0.2", "1.0.0.1", false, false, false},
        {"--noupdate, manifest of another version", true, true, "1.0.0.3", "1.0.0.2", "1.0.0.1", false, false, false},
    };
    for (const Case& c : cases) {
        const StartupUpdateDecision d = DecideStartupUpdate(c.needed, c.noUpdate, c.manifest, c.running, c.stored);
        EXPECT_EQ(d.launchUpdater, c.launch) << c.name;
        EXPECT_EQ(d.showReleaseNotes, c.notes) << c.name;
        EXPECT_EQ(d.storeVersion, c.store) << c.name;
    }
}

namespace {

// The user the program runs as. An updater is stopped only if it runs under the same id; id 0 in
// the table below plays the other user.
constexpr platform::UserId kUser = 1000;

// What the fake process table recorded during one launch: the processes ended and the ones
// started.
struct LaunchOutcome {
    std::vector<platform::ProcessId> terminated;
    std::vector<platform::FakeProcesses::StartRecord> starts;
};

// Runs one launch against a fresh process table, so records of earlier launches do not show. The
// script comes after the table is filled and before the launch, because it sets the behaviour of
// processes by their id.
LaunchOutcome Launch(const std::vector<platform::ProcessInfo>& table, std::function<void(platform::FakeProcesses&)> script = {}) {
    auto processes = std::make_shared<platform::FakeProcesses>();
    // The table has to be installed before the launch, which reaches it through the platform
    // layer; the shared pointer kept here lets the records be read afterwards.
    platform::setProcesses(processes);
    processes->setCurrent(100, kUser, "/opt/Ondix/Ondix");
    for (const auto& p : table) processes->addProcess(p);
    if (script) script(*processes);
    // The time is the bound on waiting for the old updater. The start is already recorded when the
    // call returns, so the outcome can be read at once.
    StopUpdaterAndStartNew("/opt/Ondix", std::chrono::milliseconds(300));
    return {processes->terminated(), processes->starts()};
}

}  // namespace

TEST(UpdaterLaunch, StopsOnlyTheFirstUpdaterOfThisFolderAndUserThenStartsOneAsTheUser) {
    struct Case {
        const char* name;
        std::vector<platform::ProcessInfo> table;
        std::vector<platform::ProcessId> terminated;
    };
    // A process is matched by its full path, letter case included, and by its user. In the third
    // row 20 is passed over because of its folder and 21 is ended; with two matches, 10 is ended
    // and 11 is left running. An empty path matches nothing.
    const std::vector<Case> cases = {
        {"none running", {{7, "/usr/bin/bash", kUser}}, {}},
        {"two running: the first found",
         {{10, "/opt/Ondix/OndixUpdate", kUser}, {11, "/opt/Ondix/OndixUpdate", kUser}},
         {10}},
        {"same name in another folder", {{20, "/tmp/OndixUpdate", kUser}, {21, "/opt/Ondix/OndixUpdate", kUser}}, {21}},
        {"other letter case is another file", {{30, "/opt/Ondix/ondixupdate", kUser}}, {}},
        {"another user's updater", {{40, "/opt/Ondix/OndixUpdate", 0}}, {}},
        {"image that cannot be read", {{50, "", kUser}}, {}},
    };
    for (const Case& c : cases) {
        const LaunchOutcome outcome = Launch(c.table);
        EXPECT_EQ(outcome.terminated, c.terminated) << c.name;
        // One start is expected whether or not an updater was stopped; the check also guards the
        // index used below.
        ASSERT_EQ(outcome.starts.size(), 1u) << c.name;
        EXPECT_EQ(outcome.starts[0].path, "/opt/Ondix/OndixUpdate") << c.name;
        EXPECT_EQ(outcome.starts[0].args, std::vector<std::string>{"--update"}) << c.name;
        EXPECT_FALSE(outcome.starts[0].elevated) << c.name << ": the updater elevates only its own writes";
        EXPECT_FALSE(outcome.starts[0].waited) << c.name;
    }
}

TEST(UpdaterLaunch, WaitsForTheStoppedUpdaterButNotForever) {
    // One that takes a few checks to go, and one that cannot be ended: the new updater starts in
    // both cases.
    LaunchOutcome slow = Launch({{10, "/opt/Ondix/OndixUpdate", kUser}},
                                [](platform::FakeProcesses& p) { p.setLingerChecks(10, 3); });
    // The process stays in the table for three checks after it was told to end, which fits into
    // the 300 ms, and the new updater follows.
    EXPECT_EQ(slow.terminated, std::vector<platform::ProcessId>{10});
    EXPECT_EQ(slow.starts.size(), 1u);

    LaunchOutcome stuck = Launch({{10, "/opt/Ondix/OndixUpdate", kUser}},
                                 [](platform::FakeProcesses& p) { p.setTerminateRefused(10, true); });
    // A refused termination is not recorded as one, so the list is empty although the updater was
    // found.
    EXPECT_TRUE(stuck.terminated.empty());
    EXPECT_EQ(stuck.starts.size(), 1u);
}

TEST(UpdaterLaunch, TheApplicationsLaunchRunsOffTheGuiThread) {
    Environment env;  // program folder <dir>/prog
    Trace trace;
    // The running program, the old updater and the user have to match in folder and id, or process
    // 10 would be left alone.
    env.processes->setCurrent(100, kUser, env.dir / "prog/Ondix");
    env.processes->addProcess({10, env.dir / "prog/OndixUpdate", kUser});
    App()->LaunchUpdater();
    // The trace line is written before LaunchUpdater returns, while the start itself comes later
    // from another thread and is waited for.
    EXPECT_EQ(trace.Lines("updater launch").size(), 1u);
    // The old updater is stopped and the new one started by a thread of its own: the GUI thread
    // never waits for the old one to go.
    ASSERT_TRUE(PumpUntil([&] { return env.processes->starts().size() == 1u; }));
    const auto start = env.processes->starts()[0];
    EXPECT_EQ(start.args, std::vector<std::string>{"--update"});
    // The fake table notes which thread made the start; it must not be the one running this test,
    // which is the GUI thread.
    EXPECT_NE(start.thread, std::this_thread::get_id());
    // The old updater was gone by the time the new one was started.
    EXPECT_FALSE(env.processes->exists(10));
}

// ---- the update question ---------------------------------------------------------------------------

namespace {

// Gives each test a hidden update question, a message dialog and an account whose verified
// download is version 1.0.0.2.
class OfferTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The catalog comes first because the dialogs take their texts from it, and the tests
        // compare the messages in English.
        UseCatalog("en");
        // Offered installers are remembered outside the fixture, so they are cleared to keep an
        // earlier test's offers from counting as verified here.
        ForgetOfferedInstallers();
        App()->updateQuestion = question = new OndixUpdateInfo(nullptr);
        App()->messageDialog = new OndixErrorDialog(nullptr, wxString(), "Ondix", wxOK | wxICON_ERROR | wxSTAY_ON_TOP);
        SetInstaller("/home/me/.local/share/Ondix/setup-1.0.0.2.run", "1.0.0.2");
    }
    // Sets path and version together, as after a finished download: the path decides what may be
    // opened, the version is what the question shows.
    void SetInstaller(const wxString& path, const wxString& version) {
        OndixAccount* account = GetAccount();
        account->verifiedInstallerPath.Set(path);
        account->latestVersion.Set(version);
    }
    // Declared first, so the environment is there before the trace and the dialogs and is
    // destroyed after the trace.
    Environment env;
    Trace trace;
    OndixUpdateInfo* question = nullptr;
};

}  // namespace

TEST_F(OfferTest, SecondOfferWhileShownKeepsTheFirstInstallerAndOkOpensIt) {
    // Mode 0 asks the user first; the last test but one uses mode 1, which opens without asking.
    App()->OfferUpdate("/home/me/.local/share/Ondix/setup-1.0.0.2.run", 0);
    ASSERT_TRUE(PumpUntil([&] { return question->IsShown(); }));
    EXPECT_EQ(question->versionText->GetLabelText(), "1.0.0.2");

    SetInstaller("/home/me/.local/share/Ondix/setup-1.0.0.3.run", "1.0.0.3");
    App()->OfferUpdate("/home/me/.local/share/Ondix/setup-1.0.0.3.run", 0);
    // Lets anything the second offer may have queued run, so that a late change of the text would
    // be seen.
    Pump();
    EXPECT_EQ(question->versionText->GetLabelText(), "1.0.0.2") << "the text of the first offer stays";

    // OK opens the installer the question shows, verified when it was offered, although the
    // account client has downloaded a later one since.
    Click(question->okButton);
    EXPECT_EQ(env.processes->opened(), std::vector<std::string>{"/home/me/.local/share/Ondix/setup-1.0.0.2.run"});
    EXPECT_TRUE(PumpUntil([&] { return !question->IsShown(); }));
    EXPECT_FALSE(App()->messageDialog->IsShown()) << "no \"update stopped\" for a verified installer";
    // Opening an installer successfully hides the question but does not end the program.
    EXPECT_TRUE(trace.Lines("shutdown").empty());

    // A new offer from hidden replaces the callback and the text; OK opens that installer.
    App()->OfferUpdate("/home/me/.local/share/Ondix/setup-1.0.0.3.run", 0);
    ASSERT_TRUE(PumpUntil([&] { return question->IsShown(); }));
    EXPECT_EQ(question->versionText->GetLabelText(), "1.0.0.3");
    Click(question->okButton);
    // The record of opened files grows through the test, so the first path is still in front of
    // the second.
    EXPECT_EQ(env.processes->opened(), (std::vector<std::string>{"/home/me/.local/share/Ondix/setup-1.0.0.2.run",
                                                                 "/home/me/.local/share/Ondix/setup-1.0.0.3.run"}));
    EXPECT_TRUE(PumpUntil([&] { return !question->IsShown(); }));
    EXPECT_TRUE(trace.Lines("shutdown").empty());
}

// An offered path that was never the verified download is refused with "update stopped", and the
// program goes on.
TEST_F(OfferTest, AnInstallerThatWasNeverVerifiedIsNotOpened) {
    // The path lies in the same folder as the verified installer, which shows that the folder
    // alone does not let a file through.
    App()->OfferUpdate("/home/me/.local/share/Ondix/planted.run", 0);
    ASSERT_TRUE(PumpUntil([&] { return question->IsShown(); }));
    Click(question->okButton);
    // The question goes away on a refusal as well, leaving the message alone on the screen.
    EXPECT_TRUE(PumpUntil([&] { return !question->IsShown(); }));
    EXPECT_TRUE(env.processes->opened().empty());
    EXPECT_TRUE(PumpUntil([&] {
        return App()->messageDialog->IsShown() &&
               App()->messageDialog->GetMessageText() == "The update was stopped: the installer could not be started.";
    }));
    EXPECT_TRUE(trace.Lines("shutdown").empty()) << "a refused installer does not end the program";
}

TEST_F(OfferTest, CancelStartsNothingAndOtherModesOpenAtOnce) {
    App()->OfferUpdate("/home/me/.local/share/Ondix/setup-1.0.0.2.run", 0);
    ASSERT_TRUE(PumpUntil([&] { return question->IsShown(); }));
    Click(question->cancelButton);
    ASSERT_TRUE(PumpUntil([&] { return !question->IsShown(); }));
    // Checked before the next offer, so that the single entry expected below can come from that
    // offer alone.
    EXPECT_TRUE(env.processes->opened().empty());

    App()->OfferUpdate("/home/me/.local/share/Ondix/setup-1.0.0.2.run", 1);
    // Read without pumping: in mode 1 the installer is opened before OfferUpdate returns.
    EXPECT_EQ(env.processes->opened(), std::vector<std::string>{"/home/me/.local/share/Ondix/setup-1.0.0.2.run"});
    EXPECT_FALSE(question->IsShown());

    // A file that merely lies in the user's folder is not opened.
    App()->OfferUpdate("/home/me/.local/share/Ondix/other.run", 1);
    // Mode 1 skips the question but not the verification, and the refusal is told with the same
    // dialog.
    EXPECT_TRUE(PumpUntil([&] { return App()->messageDialog->IsShown(); }));
    EXPECT_EQ(env.processes->opened().size(), 1u);
}

TEST_F(OfferTest, InstallerThatCannotBeStartedSaysSoAndThenEndsTheProgram) {
    // The installer is the verified one, but opening it fails. Unlike a refused path, this ends
    // the program.
    env.processes->setOpenResult(false);
    App()->OfferUpdate("/home/me/.local/share/Ondix/setup-1.0.0.2.run", 0);
    ASSERT_TRUE(PumpUntil([&] { return question->IsShown(); }));
    // Inside the main loop, which the forced shut-down leaves.
    bool toldBeforeShutdown = false;
    // Queued now and run once MainLoop is going, so the shut-down finds a running loop to leave.
    App()->CallAfter([&] {
        Click(question->okButton);
        OndixErrorDialog* message = App()->messageDialog;
        // Sampled right after the click, since after the loop the message dialog is gone and the
        // trace has its shut-down line. The null test comes first because the other conditions use
        // the pointer.
        toldBeforeShutdown = message && message->IsShown() && !message->showsInformation &&
                             message->GetMessageText() == "The update was stopped: the installer could not be started." &&
                             trace.Lines("shutdown").empty();
        // The click on the message's OK is queued for a later turn of the loop, as a user's would
        // be. The pointer is captured by value because the local variable is gone by then.
        if (message) App()->CallAfter([message] { Click(message->okButton); });  // the user reads it, OK
    });
    // Returns when the shut-down leaves the loop; without the click on the message's OK the test
    // would stay here.
    wxTheApp->MainLoop();
    EXPECT_TRUE(toldBeforeShutdown) << "\"update stopped\" is on the screen before the program goes";
    EXPECT_FALSE(trace.Lines("shutdown 16").empty());
    // The shut-down clears the application's pointers. The fixture's own pointer to the question
    // is not cleared with them, so it is not used after the loop.
    EXPECT_EQ(App()->updateQuestion, nullptr);
    EXPECT_EQ(App()->messageDialog, nullptr);
}

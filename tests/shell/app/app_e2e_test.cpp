// The real Ondix binary under Xvfb: the command line and its one-shot modes, the single instance
// with the hand-off to the running one, the private messages of another process, and the
// shut-down through the exit question.
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_sandbox.h"
#include "platform/core/registry.h"
#include "platform/fake/fake_paths.h"
#include "platform/core/paths.h"
#include "platform/core/processes.h"
#include "shell/app/ElevatedSelfStart.h"
#include "shell/app/InstanceChannel.h"
#include "test_support.h"

using apptest::AppProcess;
using apptest::AppSandbox;
using apptest::RunToEnd;

namespace {

const wchar_t* const kAccessibilityKey = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Accessibility";
const wchar_t* const kAccessibilityTempKey = L"Software\\MICROSOFT\\Windows NT\\CurrentVersion\\AccessibilityTemp";
const wchar_t* const kName = L"quendrix_ondix_v1";

// Builds a new registry object over the sandbox's two registry files at each call, so a check
// reads what the program left there and not an object opened before the run.
std::shared_ptr<platform::Registry> RegistryOf(const AppSandbox& box) {
    return platform::makeFileRegistry(box.UserRegistry(), box.MachineRegistry(), true);
}

// A missing key gives "<no key>" and a key without the value gives an empty text, so a failed
// comparison shows which of the two was found.
std::wstring MachineConfiguration(const AppSandbox& box) {
    auto key = RegistryOf(box)->openKey(platform::RegistryRoot::LocalMachine, kAccessibilityKey,
                                        platform::RegistryAccess::Read);
    if (!key) return L"<no key>";
    return key->readString(L"Configuration").value_or(L"");
}

// Gives no value both for a missing key and for a missing entry; either way a comparison with 3 or
// 2 fails.
std::optional<std::uint32_t> AccessibilityTemp(const AppSandbox& box) {
    auto key = RegistryOf(box)->openKey(platform::RegistryRoot::CurrentUser, kAccessibilityTempKey,
                                        platform::RegistryAccess::Read);
    if (!key) return std::nullopt;
    return key->readDword(kName);
}

// Keeps only the permission bits. A file that cannot be examined gives 0, which matches neither
// the 0644 nor the 0600 the tests expect.
mode_t ModeOf(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Sends a private message to the instance running in `box`, as a second start of the same user does.
bool SendMessage(const AppSandbox& box, std::uint32_t message, std::uint64_t wParam) {
    // InstanceChannelName has to run with the sandbox's HOME, so that the message reaches the
    // instance started in this sandbox. The setting lasts until the send is done.
    testsupport::ScopedEnv home("HOME", box.home);
    InstanceMessage m;
    m.message = message;
    m.wParam = wParam;
    return SendToRunningInstance(InstanceChannelName(), m);
}

// The copy must lose token, Features and displayName from the lines before the first group, and
// keep deviceId and deviceName. The second token line stands inside [Magnifier] and must stay, so
// a filter by name alone would fail.
const char* const kSettingsWithAccount =
    "deviceId={11111111-2222-3333-4444-555555555555}\r\n"
    "token=SECRET-TOKEN\r\n"
    "Features=SECRET-RECORD\r\n"
    "displayName=Jane\r\n"
    "deviceName=Kitchen PC\r\n"
    "[Magnifier]\r\n"
    "factor=3\r\n"
    "token=kept-in-a-group\r\n";

}  // namespace

// ---- one-shot modes and refused starts -------------------------------------------------------

struct OneShotCase {
    const char* name;
    std::vector<std::string> args;
    // Runs before the program starts, to lay out files or registry keys; an empty function is
    // skipped.
    std::function<void(const AppSandbox&)> prepare;
    // These modes report success with 1, not 0; 255 stands for a failed or refused run.
    int exitCode;
    // Runs after the program has ended and looks at what it left in the sandbox; an empty function
    // is skipped.
    std::function<void(const AppSandbox&)> check;
    // Writes the machine's registry, which only root may (the program runs it elevated).
    bool needsRoot = false;
};

class OneShotTest : public ::testing::TestWithParam<OneShotCase> {};

TEST_P(OneShotTest, EndsWithItsExitCodeAndEffects) {
    const OneShotCase& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "writes the machine's registry, which needs root";
    AppSandbox box;
    if (c.prepare) c.prepare(box);
    EXPECT_EQ(RunToEnd(box, c.args), c.exitCode);
    EXPECT_EQ(box.CountTrace("started normal"), 0) << "a one-shot mode or a refused start never runs the program";
    if (c.check) c.check(box);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, OneShotTest,
    ::testing::Values(
        OneShotCase{"CopySettingsLeavesOutTheAccount",
                    {"--copy-settings"},
                    [](const AppSandbox& b) {
                        b.WriteUserSettings(kSettingsWithAccount);
                        ::chmod(b.UserSettings().c_str(), 0644);
                    },
                    1,
                    [](const AppSandbox& b) {
                        const std::string copy = testsupport::readFile(b.prog + "/Ondix.ini");
                        EXPECT_EQ(copy,
                                  "deviceId={11111111-2222-3333-4444-555555555555}\r\n"
                                  "deviceName=Kitchen PC\r\n"
                                  "[Magnifier]\r\n"
                                  "factor=3\r\n"
                                  "token=kept-in-a-group\r\n");
                        // The new file takes the mode of the user's settings, which the
                        // preparation set to 0644.
                        EXPECT_EQ(ModeOf(b.prog + "/Ondix.ini"), 0644u);
                    }},
        OneShotCase{"CopySettingsNeverWidensAccess",
                    {"--copy-settings"},
                    [](const AppSandbox& b) {
                        b.WriteUserSettings("[Text]\r\nsize=40\r\n");
                        ::chmod(b.UserSettings().c_str(), 0600);
                        // The target exists beforehand with 0666 while the source has 0600.
                        // Overwriting only the content would leave the user's settings readable by
                        // everybody, so the check wants 0600 afterwards.
                        testsupport::writeFile(b.prog + "/Ondix.ini", "old");
                        ::chmod((b.prog + "/Ondix.ini").c_str(), 0666);
                    },
                    1,
                    [](const AppSandbox& b) {
                        EXPECT_EQ(testsupport::readFile(b.prog + "/Ondix.ini"), "[Text]\r\nsize=40\r\n");
                        EXPECT_EQ(ModeOf(b.prog + "/Ondix.ini"), 0600u);
                    }},
        OneShotCase{"CopySettingsWithoutUserSettingsFails",
                    {"--copy-settings"},
                    [](const AppSandbox& b) { testsupport::writeFile(b.prog + "/Ondix.ini", "old"); },
                    255,
                    [](const AppSandbox& b) { EXPECT_EQ(testsupport::readFile(b.prog + "/Ondix.ini"), "old"); }},
        OneShotCase{"CopySettingsRefusesALink",
                    {"--copy-settings"},
                    [](const AppSandbox& b) {
                        // The user's settings file is a link to this one. If the link were
                        // followed, private=1 would land in the program folder; the run must end
                        // with 255 and create no copy there.
                        testsupport::writeFile(b.dir / "elsewhere", "private=1\r\n");
                        ::symlink((b.dir / "elsewhere").c_str(), b.UserSettings().c_str());
                    },
                    255,
                    [](const AppSandbox& b) { EXPECT_FALSE(testsupport::fileExists(b.prog + "/Ondix.ini")); }},
        OneShotCase{"LogonTrueRegistersForTheSignInScreen",
                    {"--logon-true"},
                    [](const AppSandbox& b) {
                        // The key starts without a Configuration value, so afterwards the value
                        // has to be exactly kName, with no comma before or after it.
                        RegistryOf(b)->createKey(platform::RegistryRoot::LocalMachine, kAccessibilityKey);
                    },
                    1,
                    [](const AppSandbox& b) { EXPECT_EQ(MachineConfiguration(b), kName); },
                    true},
        OneShotCase{"LogonFalseRemovesTheRegistration",
                    {"--logon-false"},
                    [](const AppSandbox& b) {
                        auto reg = RegistryOf(b);
                        reg->createKey(platform::RegistryRoot::LocalMachine, kAccessibilityKey);
                        // The list starts as "magnifier,quendrix_ondix_v1". Only the program's own
                        // entry and the comma before it may go, which leaves "magnifier" for the
                        // other tool.
                        reg->openKey(platform::RegistryRoot::LocalMachine, kAccessibilityKey,
                                     platform::RegistryAccess::Write)
                            ->writeString(L"Configuration", std::wstring(L"magnifier,") + kName);
                    },
                    1,
                    [](const AppSandbox& b) { EXPECT_EQ(MachineConfiguration(b), L"magnifier"); },
                    true}),
    [](const ::testing::TestParamInfo<OneShotCase>& info) { return std::string(info.param.name); });

// The updater check looks at every process's base name without regard to letter case.
TEST(CommandLine, EaseOfAccessWhileAnUpdaterRunsFailsBeforeTheSingleInstanceCheck) {
    AppSandbox box;
    const std::string updater = box.dir / "ondixupdate";
    // The check goes by the process's base name, so sleep is copied under the updater's name;
    // started from /bin/sleep it would not be noticed.
    testsupport::writeFile(updater, testsupport::readFile("/bin/sleep"));
    ::chmod(updater.c_str(), 0755);
    pid_t pid = fork();
    if (pid == 0) {
        execl(updater.c_str(), updater.c_str(), "60", static_cast<char*>(nullptr));
        // Reached only when execl fails. The child must end here, or a second copy of the test
        // program would go on with the remaining tests.
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // No instance runs in this sandbox, and the next test shows that the same argument alone
    // starts the program. The 255 therefore comes from the updater process.
    EXPECT_EQ(RunToEnd(box, {"--ease-of-access"}), 255);
    EXPECT_EQ(box.CountTrace("started normal"), 0);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Only the first argument counts, and only in its exact letter case.
TEST(CommandLine, OtherArgumentsStartTheProgramNormally) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--COPY-SETTINGS"}, {"--ease-of-access"}, {"--noupdate", "--copy-settings"}}) {
        // Every argument list gets its own sandbox, so the trace counts start at zero and no
        // instance from the round before can take over the start.
        AppSandbox box;
        // Gives a mistaken copy something to work on: without a settings file --copy-settings
        // fails anyway, and the missing Ondix.ini below would prove nothing.
        box.WriteUserSettings("token=x\r\n");
        AppProcess app(box, args);
        EXPECT_TRUE(box.WaitForTrace("started normal")) << args[0] << "\n" << app.Output();
        EXPECT_EQ(box.CountTrace("dashboard shown"), 1) << args[0];
        EXPECT_FALSE(testsupport::fileExists(box.prog + "/Ondix.ini")) << args[0];
    }
}

// ---- single instance --------------------------------------------------------------------------

TEST(SingleInstance, SecondStartBringsTheDashboardForwardAndEnds) {
    AppSandbox box;
    // With the dashboard hidden at the start, a later "dashboard shown" can only come from the
    // second start's message.
    box.WriteUserSettings("hideOnStartup=1\r\n");
    AppProcess first(box, {});
    ASSERT_TRUE(box.WaitForTrace("started normal")) << first.Output();
    EXPECT_EQ(box.CountTrace("dashboard shown"), 0) << "hidden at start";

    // The sign-in screen's launcher: ends without touching the running instance.
    EXPECT_EQ(RunToEnd(box, {"--ease-of-access"}), 255);
    EXPECT_EQ(box.CountTrace("instance message 11025 0"), 0);

    EXPECT_EQ(RunToEnd(box, {}), 255);
    // Counted without a wait: the running instance has to have recorded the message by the time
    // the second start ends. Showing the dashboard may take longer, so that step is waited for.
    EXPECT_EQ(box.CountTrace("instance message 11025 0"), 1);
    EXPECT_TRUE(box.WaitForTrace("dashboard shown"));

    // One-shot modes run beside the instance.
    box.WriteUserSettings("hideOnStartup=1\r\n");
    // Exit code 1 is the success of this mode; a start stopped by the running instance would have
    // ended with 255.
    EXPECT_EQ(RunToEnd(box, {"--copy-settings"}), 1);
    EXPECT_FALSE(first.WaitExit(std::chrono::milliseconds(200))) << "the first instance keeps running";
}

// After a crash the single-instance lock file stays with the dead instance's process id. When another
// process carries that id later, the start still goes ahead: nobody holds the file's lock.
TEST(SingleInstance, ALockLeftByACrashDoesNotStopTheStart) {
    pid_t other = fork();
    if (other == 0) {
        execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(other, 0);
    // Yields an id that belonged to a real process. The waitpid matters: until the ended child is
    // collected it still occupies its id and would not count as gone.
    const pid_t deadPid = [] {
        pid_t child = fork();
        if (child == 0) _exit(0);
        ::waitpid(child, nullptr, 0);
        return child;
    }();
    struct Case {
        const char* name;
        pid_t pid;
        bool removedByUs;  // the toolkit's checker takes a dead process's file away itself
    };
    for (const Case& c : {Case{"a live process of the same user", other, true}, Case{"a process that has ended", deadPid, false}}) {
        SCOPED_TRACE(c.name);
        AppSandbox box;
        box.WriteUserSettings("hideOnStartup=1\r\n");
        // The path has to match the lock file the program itself uses, in the sandbox's home and
        // with the login name at the end; under another name the leftover would never be looked
        // at.
        const std::string lock = box.home + "/Ondix-" + ::getpwuid(::geteuid())->pw_name;
        // The content is the id in decimal digits followed by one zero byte, five bytes for id
        // 4711. The byte is built as a string of length one because appending the literal "\0"
        // would add nothing.
        testsupport::writeFile(lock, std::to_string(c.pid) + std::string(1, '\0'));
        ASSERT_EQ(::chmod(lock.c_str(), 0600), 0);

        AppProcess app(box, {});
        ASSERT_TRUE(box.WaitForTrace("started normal")) << app.Output();
        // The trace line belongs to the program's own removal, which is needed only while some
        // process carries the id. For the ended process the toolkit has already removed the file,
        // so the count stays 0.
        EXPECT_EQ(box.CountTrace("stale instance lock removed"), c.removedByUs ? 1 : 0);
        // The new instance holds the guard now: the next start hands over to it and ends.
        EXPECT_EQ(RunToEnd(box, {}), 255);
        EXPECT_EQ(box.CountTrace("instance message 11025 0"), 1);
    }
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
}

// ---- private messages and the shut-down ----------------------------------------------------------

TEST(PrivateMessages, QuitAsksFirstAndOkShutsDownInOrder) {
    AppSandbox box;
    box.WriteUserSettings("hideOnStartup=1\r\n");
    AppProcess app(box, {});
    ASSERT_TRUE(box.WaitForTrace("started normal")) << app.Output();
    // The value is 3 while the program runs and 2 after its exit, so the last check of this test
    // also proves that the shut-down wrote it.
    EXPECT_EQ(AccessibilityTemp(box), 3u) << "the screen-reader state is on while the program runs";

    // Only wParam 1 asks; an unknown message is refused without an answer.
    EXPECT_TRUE(SendMessage(box, 11027, 0));
    EXPECT_FALSE(SendMessage(box, 11024, 1));
    EXPECT_EQ(box.CountTrace("instance message refused 11024"), 1);
    EXPECT_TRUE(SendMessage(box, 11027, 1));
    ASSERT_TRUE(box.WaitForTrace("exit question shown"));
    EXPECT_EQ(box.CountTrace("exit question shown"), 1) << "wParam 0 did nothing";

    // The question is traced when it is shown; it is on the screen a moment later.
    std::string question;
    ASSERT_TRUE(apptest::WaitForWindow("Ondix", question));
    // Return presses the question's default button, which has to be OK for the shut-down to
    // follow.
    ASSERT_TRUE(apptest::PressReturnIn("Ondix"));
    // A normal exit gives 0, unlike the one-shot modes with their 1.
    EXPECT_EQ(app.WaitExit(), 0);

    // Collects the step numbers in the order they were recorded: the prefix "shutdown " has nine
    // characters, so "shutdown 12" adds "12".
    std::vector<std::string> steps;
    for (const std::string& line : box.TraceLines())
        if (line.rfind("shutdown ", 0) == 0) steps.push_back(line.substr(9));
    // Comparing the whole list catches a step that is missing, doubled or out of place. The forced
    // quit runs the same sixteen steps in another order, with 9, 10, 7 and 8 ahead of 3.
    EXPECT_EQ(steps, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12",
                                               "13", "14", "15", "16"}));
    EXPECT_EQ(AccessibilityTemp(box), 2u) << "the screen-reader state is off after the exit";
}

TEST(PrivateMessages, AnotherUsersMessageIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to send as another user";
    AppSandbox box;
    box.WriteUserSettings("hideOnStartup=1\r\n");
    AppProcess app(box, {});
    ASSERT_TRUE(box.WaitForTrace("started normal")) << app.Output();

    // Worked out before the fork, with the sandbox's HOME, so the child addresses the right
    // instance and is refused for its user, not for a wrong name.
    const std::string name = [&] {
        testsupport::ScopedEnv home("HOME", box.home);
        return InstanceChannelName();
    }();
    pid_t pid = fork();
    if (pid == 0) {
        // The group has to change first: once the user id is no longer root's, the process may not
        // change its group any more. Exit code 2 keeps a failure here apart from a message that
        // was taken.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) _exit(2);
        InstanceMessage quit;
        quit.message = 11027;
        quit.wParam = 1;
        // The codes are turned round for the parent: 0 means the message was refused, 1 that the
        // instance took it.
        _exit(SendToRunningInstance(name, quit) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the message was not taken";
    // Waiting for the refusal first makes the next count meaningful, since by then the instance
    // has dealt with this sender.
    EXPECT_TRUE(box.WaitForTrace("instance peer refused"));
    EXPECT_EQ(box.CountTrace("instance message 11027 1"), 0);

    // The program is still there for its own user.
    EXPECT_TRUE(SendMessage(box, 11025, 0));
    EXPECT_TRUE(box.WaitForTrace("dashboard shown"));
    EXPECT_EQ(box.CountTrace("exit question shown"), 0);
}

// ---- elevated self-start --------------------------------------------------------------------------

TEST(ElevatedSelfStart, OneShotModeSucceedsOnlyWithExitCodeOne) {
    if (::geteuid() != 0) GTEST_SKIP() << "without root the start goes through the elevation prompt";
    AppSandbox box;
    auto paths = std::make_shared<platform::FakePaths>();
    // RunOneShotElevated is called in the test's own process, whose executable is the test
    // program, so the paths have to name the sandbox's Ondix binary instead.
    paths->setExecutablePath(box.Binary());
    platform::setPaths(paths);
    // The real process back end is needed here because the result rests on the exit code of a
    // program that was really started.
    platform::setProcesses(platform::makeSystemProcesses());
    // No AppProcess or RunToEnd prepares the environment in this test, so the variables are set in
    // the test process for the started program to take over.
    testsupport::ScopedEnv home("HOME", box.home), data("XDG_DATA_HOME", box.data), trace("ONDIX_TEST_TRACE", box.trace);

    EXPECT_FALSE(RunOneShotElevated("--copy-settings")) << "no settings to copy: exit code 255";
    box.WriteUserSettings("token=t\r\n[Text]\r\nsize=40\r\n");
    // The same call now ends with exit code 1, which alone counts as success; the 255 before gave
    // false.
    EXPECT_TRUE(RunOneShotElevated("--copy-settings"));
    EXPECT_EQ(testsupport::readFile(box.prog + "/Ondix.ini"), "[Text]\r\nsize=40\r\n");
    // Both back ends are global to the process, so they are taken out again before a later test
    // could meet paths that belong to this sandbox.
    platform::setPaths(nullptr);
    platform::setProcesses(nullptr);
}

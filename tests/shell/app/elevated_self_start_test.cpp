// The sign-in-screen jobs of the settings window run by an ordinary user (nobody) on a program folder
// of root's: they go to the real OndixAdmin through a set-user-id stand-in of pkexec. The settings
// copy is read by the user's own process and only its bytes reach root; the machine's list changes;
// a refused elevation changes nothing. Root sets the scene (and skips the test otherwise); the jobs
// run in this test program started again as nobody.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/processes.h"
#include "platform/core/registry.h"
#include "platform/fake/fake_paths.h"
#include "shell/app/ElevatedSelfStart.h"
#include "base/AssistiveTechnologyList.h"
#include "test_support.h"

namespace {

constexpr unsigned kUser = 65534;  // nobody
const wchar_t* const kAccessibilityKey = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Accessibility";

std::string Self() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

bool MachineListed(const std::string& programFolder) {
    platform::setRegistry(platform::makeFileRegistry("/nonexistent/user.ini", programFolder + "/registry.ini", false));
    const bool listed = IsListedAsAssistiveTechnology(platform::RegistryRoot::LocalMachine);
    platform::setRegistry(nullptr);
    return listed;
}

}  // namespace

TEST(ElevatedSelfStart, AnOrdinaryUsersJobsGoToOndixAdminWhichGetsOnlyTheirBytes) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the program folder is root's and the jobs run as nobody";
    testsupport::TempDir dir("ondix-elevated");
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string prog = dir / "prog", data = dir / "data";
    testsupport::makeDirs(prog);
    testsupport::placeProgram(testsupport::binDir() + "/OndixAdmin", prog + "/OndixAdmin");
    // The machine's list exists (the system makes it) and names another program.
    platform::setRegistry(platform::makeFileRegistry(dir / "unused.ini", prog + "/registry.ini", true));
    ASSERT_TRUE(platform::registry()->createKey(platform::RegistryRoot::LocalMachine, kAccessibilityKey));
    platform::registry()
        ->openKey(platform::RegistryRoot::LocalMachine, kAccessibilityKey, platform::RegistryAccess::Write)
        ->writeString(L"Configuration", L"other");
    platform::setRegistry(nullptr);
    // The user's settings, the user's alone, readable by the group.
    testsupport::makeDirs(data + "/Ondix");
    testsupport::writeFile(data + "/Ondix/Ondix.ini", "a=1\r\ntoken=secret\r\n");
    ASSERT_EQ(::chmod((data + "/Ondix/Ondix.ini").c_str(), 0640), 0);
    for (const std::string& path : {data, data + "/Ondix", data + "/Ondix/Ondix.ini"})
        ASSERT_EQ(::chown(path.c_str(), kUser, kUser), 0);
    const std::string helper = dir / "pkexec";
    testsupport::placeProgram(std::getenv("ONDIX_FAKE_PKEXEC"), helper);
    ASSERT_EQ(::chmod(helper.c_str(), 04755), 0);
    const std::string refusing = dir / "refusing";
    testsupport::writeFile(refusing, "#!/bin/sh\nexit 126\n");
    ::chmod(refusing.c_str(), 0755);

    auto runAsUser = [&](const std::string& elevationHelper, bool expected) {
        return testsupport::runProcess({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                        Self(), "--gtest_filter=ElevatedSelfStartAsUser.*"},
                                       std::chrono::seconds(60),
                                       {"ONDIX_ELEVATION_SANDBOX=" + dir.path(),
                                        "ONDIX_TEST_ELEVATION_HELPER=" + elevationHelper,
                                        std::string("ONDIX_ELEVATION_EXPECTED=") + (expected ? "1" : "0")});
    };

    // Refused: nothing changes.
    auto refused = runAsUser(refusing, false);
    EXPECT_EQ(refused.exitCode, 0) << refused.output;
    EXPECT_FALSE(testsupport::fileExists(prog + "/Ondix.ini"));
    EXPECT_FALSE(MachineListed(prog));

    // Granted: the copy beside the program, root's, without the account, as open as the source.
    auto granted = runAsUser(helper, true);
    EXPECT_EQ(granted.exitCode, 0) << granted.output;
    EXPECT_EQ(testsupport::readFile(prog + "/Ondix.ini"), "a=1\r\n");
    struct stat info{};
    ASSERT_EQ(::stat((prog + "/Ondix.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_TRUE(MachineListed(prog));
}

// The user's side of the test above, run by it as nobody.
TEST(ElevatedSelfStartAsUser, Jobs) {
    const char* sandbox = std::getenv("ONDIX_ELEVATION_SANDBOX");
    if (!sandbox) GTEST_SKIP() << "run as nobody by ElevatedSelfStart";
    const bool expected = std::string(std::getenv("ONDIX_ELEVATION_EXPECTED")) == "1";
    auto paths = std::make_shared<platform::FakePaths>();
    paths->setExecutablePath(std::string(sandbox) + "/prog/Ondix");
    paths->setLocalAppDataFolder(std::string(sandbox) + "/data");
    platform::setPaths(paths);
    platform::setProcesses(platform::makeSystemProcesses());
    EXPECT_EQ(RunOneShotElevated("--copy-settings"), expected);
    EXPECT_EQ(RunOneShotElevated("--logon-true"), expected);
    platform::setProcesses(nullptr);
    platform::setPaths(nullptr);
}

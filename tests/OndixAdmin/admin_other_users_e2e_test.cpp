// OndixAdmin as root against what another local user (nobody) can do without owning anything: hold a
// lock on any file or folder they may open, and be granted write by an access control list on a
// folder or file that is root's by its owner and mode. A lock of theirs delays no task; a folder or
// file their list entry lets them write is refused as one of theirs would be. Also: the tasks wait
// for each other a bounded time, and the sign-in-screen tasks keep registry.ini's other lines.
// Needs root (to own the folders and to act as another user); skips otherwise.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <grp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "admin_test_support.h"
#include "base/InstallProtocol.h"
#include "platform/core/processes.h"
#include "service_standin.h"
#include "test_support.h"

using testsupport::readFile;
using testsupport::writeFile;
using namespace admintest;

namespace {

constexpr uid_t kUser = 65534;  // nobody
const char* const kAccessibilityKey = "[Software\\Microsoft\\Windows NT\\CurrentVersion\\Accessibility]\n";
const char* const kListed = "\"Configuration\"=\"quendrix_ondix_v1\"\n";

// A process of the user holding an exclusive flock on `path`, opened for reading as any user may
// open it, until the object goes (or the test process ends).
class UsersLock {
public:
    explicit UsersLock(const std::string& path) {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        const char* file = path.c_str();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int fd = ::setgroups(0, nullptr) == 0 && ::setresgid(kUser, kUser, kUser) == 0 &&
                                   ::setresuid(kUser, kUser, kUser) == 0
                               ? ::open(file, O_RDONLY | O_NONBLOCK)
                               : -1;
            if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) ::_exit(1);
            const char held = 1;
            if (::write(ready[1], &held, 1) != 1) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char held = 0;
        held_ = pid_ > 0 && ::read(ready[0], &held, 1) == 1;  // or the end, when it could not
        ::close(ready[0]);
    }
    ~UsersLock() { testsupport::endProcess(pid_); }
    bool held() const { return held_; }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

class AdminAgainstOtherUsers : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root: OndixAdmin's checks are what it does as root";
        ASSERT_TRUE(service.started()) << service.error();
        ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);  // the user may enter the scene
        service.putFile("ondix_win/libOndixHelper.so", "the service's library");
        service.putFile("ondix_win/sub/a.bin", "the service's a.bin");
        service.putFile("ondix_win/tessdata/a.bin", "abc");
        ServiceManifest(service, {Item("", "libOndixHelper.so", 21), Item("/sub", "a.bin", 19)});
        MakeProgramFolder(folder);
    }

    // A program folder of root's: the test build of OndixAdmin, root's old library, the machine's
    // settings naming the stand-in and holding the sign-in-screen list's key, a subfolder and the
    // language list.
    void MakeProgramFolder(const std::string& at) const {
        testsupport::makeDirs(at + "/sub");
        testsupport::makeDirs(at + "/tessdata");
        testsupport::placeProgram(std::getenv("ONDIX_ADMIN_TEST_BUILD"), at + "/OndixAdmin");
        writeFile(at + "/registry.ini", service.machineRegistryText() + kAccessibilityKey);
        writeFile(at + "/libOndixHelper.so", "root's library");
        testsupport::setModified(at + "/libOndixHelper.so", kOldTime);
        writeFile(at + "/tessdata/langs.json",
                  R"({"items": [{"name": "A", "code": "a", "file": [)" + Item("/tessdata", "a.bin", 3) + "]}]}");
    }
    std::unique_ptr<platform::ChildProcess> Start(const std::vector<std::string>& task,
                                                  const std::string& at = "") const {
        return platform::makeSystemProcesses()->startWithPipes((at.empty() ? folder : at) + "/OndixAdmin", task,
                                                                false);
    }
    // A one-shot task run to its end with `input`: its exit code (-1 when it did not end within the
    // bound) and its standard output and error.
    testsupport::ProcessResult RunTask(const std::vector<std::string>& task, const std::string& input = "") const {
        static int runs = 0;
        const std::string inputFile = base / ("input-" + std::to_string(++runs));
        writeFile(inputFile, input);
        std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$@\" <'" + inputFile + "'", "sh",
                                      folder + "/OndixAdmin"};
        argv.insert(argv.end(), task.begin(), task.end());
        return testsupport::runProcess(argv, testsupport::scaledBound(std::chrono::seconds(120)));
    }
    // One install request answered to its end; the answers' lines.
    std::vector<std::string> Install(const InstallRequest& request, InstallAnswer::Kind last) const {
        auto admin = Start({"install"});
        if (!admin || !admin->write(EncodeInstallRequest(request))) return {"not started"};
        auto answers = AnswersUpTo(*admin, last);
        admin->closeInput();
        if (!admin->wait().exitedWith(1)) answers.push_back("exit code not 1");
        return answers;
    }
    static void SetAccessList(const std::string& entry, const std::string& path) {
        const auto set = testsupport::runProcess({"/usr/bin/setfacl", "-m", entry, path});
        ASSERT_EQ(set.exitCode, 0) << set.output;
    }

    testsupport::ServiceStandIn service;
    // Honoured as root by the test build only.
    testsupport::ScopedEnv trust{"ONDIX_TEST_CA_FILE", service.trustedAuthority()};
    testsupport::TempDir base{"ondix-admin-users"};
    std::string folder = base / "prog";
};

TEST_F(AdminAgainstOtherUsers, ALockTheUserHoldsDelaysNoTask) {
    // What the user can open and lock: the program folder (755), the machine settings' lock as an
    // earlier version left it (root's, 644) and a tasks' lock file left open to all.
    writeFile(folder + "/registry.ini.lock", "");
    writeFile(folder + "/OndixAdmin.lock", "");
    ASSERT_EQ(::chmod((folder + "/registry.ini.lock").c_str(), 0644), 0);
    ASSERT_EQ(::chmod((folder + "/OndixAdmin.lock").c_str(), 0644), 0);
    const UsersLock onFolder(folder), onRegistry(folder + "/registry.ini.lock"), onTasks(folder + "/OndixAdmin.lock");
    ASSERT_TRUE(onFolder.held() && onRegistry.held() && onTasks.held());

    // Each task ends well within its own wait for a lock, done.
    auto copy = RunTask({"copy-settings", "644"}, "a=1\r\n");
    EXPECT_EQ(copy.exitCode, 1) << copy.output;
    EXPECT_EQ(readFile(folder + "/Ondix.ini"), "a=1\r\n");
    EXPECT_EQ(Install(Request("", "libOndixHelper.so"), InstallAnswer::Kind::Placed).back(), "placed installed");
    EXPECT_EQ(readFile(folder + "/libOndixHelper.so"), "the service's library");
    auto on = RunTask({"logon-true"});
    EXPECT_EQ(on.exitCode, 1) << on.output;
    EXPECT_NE(readFile(folder + "/registry.ini").find(kListed), std::string::npos);
    auto off = RunTask({"logon-false"});
    EXPECT_EQ(off.exitCode, 1) << off.output;
    EXPECT_EQ(readFile(folder + "/registry.ini").find(kListed), std::string::npos);

    // The locks it used are files only root may open.
    for (const char* name : {"/OndixAdmin.lock", "/registry.ini.lock"}) {
        struct stat info{};
        ASSERT_EQ(::lstat((folder + name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_uid, 0u) << name;
        EXPECT_EQ(info.st_mode & 07777, 0600u) << name;
    }
}

// How many OndixAdmin processes of the folder `at` have its tasks' lock file open.
int HoldingOrWaitingForTheLock(const std::string& at) {
    int count = 0;
    for (const auto& process : platform::makeSystemProcesses()->list()) {
        if (process.imagePath != at + "/OndixAdmin") continue;
        std::error_code error;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(process.id) + "/fd", error))
            if (std::filesystem::read_symlink(fd.path(), error) == at + "/OndixAdmin.lock") ++count;
    }
    return count;
}

TEST_F(AdminAgainstOtherUsers, ATaskWaitsForTheOneBeforeItABoundedTime) {
    // An install task keeps the folder while its caller keeps its input open.
    auto first = Start({"install"});
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->write(EncodeInstallRequest(Request("", "libOndixHelper.so"))));
    ASSERT_EQ(AnswersUpTo(*first, InstallAnswer::Kind::Placed).back(), "placed installed");

    // Tasks that come meanwhile give up after their wait, say why and change nothing.
    const std::string settings = readFile(folder + "/registry.ini");
    testsupport::ProcessResult copy, on;
    std::thread copying([&] { copy = RunTask({"copy-settings", "644"}, "a=1\r\n"); });
    on = RunTask({"logon-true"});
    copying.join();
    for (const auto* result : {&copy, &on}) {
        EXPECT_EQ(result->exitCode, 2) << result->output;
        EXPECT_NE(result->output.find("OndixAdmin: another task was still at work in the program folder"),
                  std::string::npos)
            << result->output;
    }
    EXPECT_FALSE(testsupport::fileExists(folder + "/Ondix.ini"));
    EXPECT_EQ(readFile(folder + "/registry.ini"), settings);

    // One that waits while the first ends goes on.
    auto second = Start({"copy-settings", "644"});
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->write("b=2\r\n"));
    second->closeInput();
    ASSERT_TRUE(testsupport::waitFor([&] { return HoldingOrWaitingForTheLock(folder) == 2; }, std::chrono::seconds(20)));
    first->closeInput();
    EXPECT_TRUE(first->wait().exitedWith(1));
    EXPECT_TRUE(second->wait().exitedWith(1));
    EXPECT_EQ(readFile(folder + "/Ondix.ini"), "b=2\r\n");
}

TEST_F(AdminAgainstOtherUsers, AFolderOnTheWayThatAnAccessListLetsTheUserWriteIsRefusedBeforeAnyInputIsRead) {
    struct Case {
        const char* name;
        const char* entry;
        mode_t parentMode;
        bool onParent;  // else on the program folder
        bool works;
    } cases[] = {
        {"the program folder, written by a named user", "u:65534:rwx", 0755, false, false},
        {"the program folder, written by a named group", "g:65534:rwx", 0755, false, false},
        {"a parent, written by a named user", "u:65534:rwx", 0755, true, false},
        {"a parent, written by a named group", "g:65534:rwx", 0755, true, false},
        {"a sticky parent, written by a named user, as /tmp may be", "u:65534:rwx", 01755, true, true},
        {"the program folder, read by a named user", "u:65534:r-x", 0755, false, true},
        {"the program folder, written by root named", "u:0:rwx", 0755, false, true},
    };
    const std::string parent = base / "parent", prog = parent + "/prog";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(parent);
        MakeProgramFolder(prog);
        ASSERT_EQ(::chmod(parent.c_str(), c.parentMode), 0);
        SetAccessList(c.entry, c.onParent ? parent : prog);
        auto admin = Start({"install"}, prog);
        ASSERT_TRUE(admin);
        if (c.works) {
            ASSERT_TRUE(admin->write(EncodeInstallRequest(Request("", "libOndixHelper.so"))));
            EXPECT_EQ(AnswersUpTo(*admin, InstallAnswer::Kind::Placed).back(), "placed installed");
            admin->closeInput();
            EXPECT_TRUE(admin->wait().exitedWith(1));
            continue;
        }
        // Nothing is written to its input: a refused start ends on its own, saying why.
        std::string line;
        EXPECT_EQ(admin->readLine(line, std::chrono::seconds(30), kInstallLineMax),
                  platform::ChildProcess::ReadStatus::Ended);
        EXPECT_TRUE(admin->wait().exitedWith(2));
        EXPECT_EQ(readFile(prog + "/libOndixHelper.so"), "root's library");
        const auto told =
            testsupport::runProcess({"/bin/sh", "-c", "exec \"$0\" copy-settings 644 </dev/null", prog + "/OndixAdmin"});
        EXPECT_EQ(told.exitCode, 2);
        EXPECT_NE(told.output.find("OndixAdmin: the folder '" + (c.onParent ? parent : prog) +
                                   "' may be changed by other users"),
                  std::string::npos)
            << told.output;
        EXPECT_FALSE(testsupport::fileExists(prog + "/Ondix.ini"));
    }
}

TEST_F(AdminAgainstOtherUsers, AFileOrSubfolderThatAnAccessListLetsTheUserWriteIsNotUsed) {
    struct Case {
        const char* name;
        const char* entry;
        const char* path;  // below the program folder
        InstallRequest request;
        std::string answer;  // its one answer
    };
    const Case cases[] = {
        {"registry.ini (naming the service)", "u:65534:rw-", "/registry.ini", Request("", "libOndixHelper.so"),
         "head 0 -"},
        {"registry.ini, written by a named group", "g:65534:rw-", "/registry.ini", Request("", "libOndixHelper.so"),
         "head 0 -"},
        {"a subfolder", "u:65534:rwx", "/sub", Request("/sub", "a.bin"), "refused"},
        {"the language list's folder", "u:65534:rwx", "/tessdata",
         Request("/tessdata", "a.bin", InstallRequest::List::Languages), "head 0 -"},
        {"the language list", "u:65534:rw-", "/tessdata/langs.json",
         Request("/tessdata", "a.bin", InstallRequest::List::Languages), "head 0 -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder);
        MakeProgramFolder(folder);
        SetAccessList(c.entry, folder + c.path);
        const std::size_t requests = service.log().size();
        auto admin = Start({"install"});
        ASSERT_TRUE(admin);
        ASSERT_TRUE(admin->write(EncodeInstallRequest(c.request)));
        std::string answer;
        EXPECT_EQ(admin->readLine(answer, std::chrono::seconds(60), kInstallLineMax),
                  platform::ChildProcess::ReadStatus::Line);
        EXPECT_EQ(answer, c.answer);
        admin->closeInput();
        EXPECT_TRUE(admin->wait().exitedWith(1));
        EXPECT_EQ(readFile(folder + "/libOndixHelper.so"), "root's library");
        EXPECT_FALSE(testsupport::fileExists(folder + "/sub/a.bin"));
        EXPECT_FALSE(testsupport::fileExists(folder + "/tessdata/a.bin"));
        if (c.answer == "head 0 -") {
            EXPECT_EQ(service.log().size(), requests) << "nothing asked of the service";
        }
        EXPECT_EQ(FileRequests(service, "ondix_win/sub/a.bin"), 0);
    }
    // Nor is a registry.ini the user may write rewritten for the machine's list.
    std::filesystem::remove_all(folder);
    MakeProgramFolder(folder);
    SetAccessList("u:65534:rw-", folder + "/registry.ini");
    const std::string settings = readFile(folder + "/registry.ini");
    const auto told = RunTask({"logon-true"});
    EXPECT_EQ(told.exitCode, 2);
    EXPECT_NE(told.output.find("OndixAdmin: the machine's list in registry.ini could not be changed"), std::string::npos)
        << told.output;
    EXPECT_EQ(readFile(folder + "/registry.ini"), settings);
}

TEST_F(AdminAgainstOtherUsers, TheSignInScreenTasksKeepTheOtherLinesOfTheMachinesSettings) {
    const std::string head = "; The machine's settings, kept by the administrator.\r\n" + service.machineRegistryText() +
                             "# earlier: \"serviceAddress\"=\"https://old.example\"\n" + "not a line of the form\n" +
                             kAccessibilityKey;
    const std::string tail = "\"Other\"=\"kept\"\n\n; the end\n";
    writeFile(folder + "/registry.ini", head + tail);
    auto on = RunTask({"logon-true"});
    EXPECT_EQ(on.exitCode, 1) << on.output;
    EXPECT_EQ(readFile(folder + "/registry.ini"), head + "\"Other\"=\"kept\"\n" + kListed + "\n; the end\n");
    auto off = RunTask({"logon-false"});
    EXPECT_EQ(off.exitCode, 1) << off.output;
    EXPECT_EQ(readFile(folder + "/registry.ini"), head + "\"Other\"=\"kept\"\n\"Configuration\"=\"\"\n\n; the end\n");
}

}  // namespace

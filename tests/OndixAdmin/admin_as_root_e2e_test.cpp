// OndixAdmin as root, started the way the elevation helper starts it, against the service stand-in,
// with a user (nobody) who owns what the case gives them and acts as they could: a program folder
// below a folder of the user's is refused before any input is read, so swapping it for a link while
// OndixAdmin waits for its input changes nothing outside it; inside the folder, a settings file or
// a subfolder of the user's is not used; the shipped program does not honour the test authority;
// two runs in a row in a folder only root may enter both work.
// Needs root (to own the folders and to act as another user); skips otherwise. The scene is built in
// a folder of root's that the test makes in the sticky /tmp, which the rule allows above it.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/FileInstall.h"
#include "base/InstallProtocol.h"
#include "OndixHelper/check/CheckProgram.h"
#include "admin_test_support.h"
#include "platform/core/processes.h"
#include "recognition_data.h"
#include "service_standin.h"
#include "test_support.h"

using testsupport::readFile;
using testsupport::writeFile;
using namespace admintest;

namespace {

constexpr uid_t kUser = 65534;  // nobody

// Names and contents of every entry below `folder` (links named with their target, not followed).
std::string Listing(const std::string& folder) {
    std::string out;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        out += it->path().string();
        struct stat info{};
        ::lstat(it->path().c_str(), &info);
        out += " " + std::to_string(info.st_uid) + " " + std::to_string(info.st_mode);
        if (S_ISLNK(info.st_mode)) out += " -> " + std::filesystem::read_symlink(it->path(), error).string();
        if (S_ISREG(info.st_mode)) out += " " + readFile(it->path()) + " " + std::to_string(info.st_mtime);
        out += "\n";
    }
    return out;
}

// A thread of the process is in a read of its standard input.
bool ReadsItsInput(int pid) {
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "syscall");
        std::string number, descriptor;
        if (in >> number >> descriptor && number == "0" && descriptor == "0x0") return true;
    }
    return false;
}

class AdminAsRoot : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root: OndixAdmin's checks are what it does as root";
        ASSERT_TRUE(service.started()) << service.error();
        ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);  // the user may enter the scene
        // What root keeps elsewhere, which a link would point at: another program folder of root's.
        testsupport::makeDirs(victim);
        writeFile(victim + "/libOndixHelper.so", "root's library elsewhere");
        writeFile(victim + "/Ondix.ini", "root's settings elsewhere");
        service.writeMachineRegistry(victim + "/registry.ini");
        victimBefore = Listing(victim);
        service.putFile("ondix_win/libOndixHelper.so", "the user's library");
        ServiceManifest(service, {Item("", "libOndixHelper.so", 18)});
    }

    // A program folder of root's at `folder` with OndixAdmin (`from`, else the test build), root's
    // old library and the machine's settings naming the stand-in.
    void MakeProgramFolder(const std::string& folder, const char* from = nullptr) const {
        testsupport::makeDirs(folder);
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        testsupport::placeProgram(from ? from : std::getenv("ONDIX_ADMIN_TEST_BUILD"), folder + "/OndixAdmin");
        service.writeMachineRegistry(folder + "/registry.ini");
        writeFile(folder + "/libOndixHelper.so", "root's library");
        testsupport::setModified(folder + "/libOndixHelper.so", kOldTime);
    }
    std::unique_ptr<platform::ChildProcess> Start(const std::string& folder, const std::vector<std::string>& args) const {
        return platform::makeSystemProcesses()->startWithPipes(folder + "/OndixAdmin", args, false);
    }
    // Runs a shell command as the user.
    static testsupport::ProcessResult AsUser(const std::string& command) {
        return testsupport::runProcess({"/usr/bin/setpriv", "--reuid=" + std::to_string(kUser),
                                        "--regid=" + std::to_string(kUser), "--clear-groups", "--", "/bin/sh", "-c",
                                        command},
                                       std::chrono::seconds(30));
    }
    // Waits until the OndixAdmin of `folder` reads its input; false when it ended first.
    static bool WaitUntilItReadsItsInput(const std::string& folder) {
        auto processes = platform::makeSystemProcesses();
        bool reading = false, gone = false;
        testsupport::waitFor(
            [&] {
                gone = true;
                for (const auto& process : processes->list()) {
                    if (process.imagePath != folder + "/OndixAdmin") continue;
                    gone = false;
                    reading = ReadsItsInput(process.id);
                }
                return reading || gone;
            },
            std::chrono::seconds(30));
        return reading;
    }

    testsupport::ServiceStandIn service;
    // Honoured as root by the test build only.
    testsupport::ScopedEnv trust{"ONDIX_TEST_CA_FILE", service.trustedAuthority()};
    testsupport::TempDir base{"ondix-admin-root"};
    std::string victim = base / "victim";
    std::string victimBefore;
};

TEST_F(AdminAsRoot, AProgramFolderAnyoneButRootMayChangeIsRefusedBeforeAnyInputIsRead) {
    struct Case {
        const char* name;
        uid_t parentOwner;
        gid_t parentGroup;
        mode_t parentMode;
        mode_t folderMode;
        bool works;
        bool refusedAtFolder = false;  // the program folder itself is refused, not its parent
    } cases[] = {
        {"a parent of the user's", kUser, 0, 0755, 0755, false},
        {"a parent the user's group may write", 0, kUser, 0775, 0755, false},
        {"a parent anyone may write", 0, 0, 0777, 0755, false},
        {"a sticky parent of the user's", kUser, 0, 01777, 0755, false},
        {"a sticky parent of root's anyone may write, as /tmp", 0, 0, 01777, 0755, true},
        {"the program folder itself sticky and open to all", 0, 0, 0755, 01777, false, true},
        {"folders of root's alone", 0, 0, 0755, 0755, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string parent = base / "parent", folder = parent + "/prog";
        std::filesystem::remove_all(parent);
        MakeProgramFolder(folder);
        ASSERT_EQ(::chown(parent.c_str(), c.parentOwner, c.parentGroup), 0);
        ASSERT_EQ(::chmod(parent.c_str(), c.parentMode), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        for (const std::vector<std::string>& task :
             std::vector<std::vector<std::string>>{{"install"}, {"copy-settings", "644"}, {"logon-false"}}) {
            SCOPED_TRACE(task[0]);
            // Nothing is written to its input: a refused start ends on its own.
            auto admin = Start(folder, task);
            ASSERT_TRUE(admin);
            if (c.works) {
                EXPECT_TRUE(task[0] == "logon-false" || WaitUntilItReadsItsInput(folder));
                if (task[0] == "install") {
                    admin->write(EncodeInstallRequest(Request("", "libOndixHelper.so")));
                    EXPECT_EQ(AnswersUpTo(*admin, InstallAnswer::Kind::Placed).back(), "placed installed");
                }
                if (task[0] == "copy-settings") admin->write("a=1\r\n");
                admin->closeInput();
                EXPECT_TRUE(admin->wait().exitedWith(1));
                continue;
            }
            std::string line;
            EXPECT_EQ(admin->readLine(line, std::chrono::seconds(30), kInstallLineMax),
                      platform::ChildProcess::ReadStatus::Ended);
            EXPECT_TRUE(admin->wait().exitedWith(2));
        }
        if (c.works) {
            EXPECT_EQ(readFile(folder + "/libOndixHelper.so"), "the user's library");
            EXPECT_EQ(readFile(folder + "/Ondix.ini"), "a=1\r\n");
            continue;
        }
        EXPECT_EQ(readFile(folder + "/libOndixHelper.so"), "root's library");
        EXPECT_FALSE(testsupport::fileExists(folder + "/Ondix.ini"));
        // The caller is told why.
        const auto told = testsupport::runProcess({"/bin/sh", "-c", "exec \"$0\" install </dev/null", folder + "/OndixAdmin"});
        EXPECT_EQ(told.exitCode, 2);
        EXPECT_NE(told.output.find("OndixAdmin: the folder '" + (c.refusedAtFolder ? folder : parent) + "'"),
                  std::string::npos)
            << told.output;
    }
    EXPECT_EQ(Listing(victim), victimBefore);
}

TEST_F(AdminAsRoot, TheFolderSwappedForALinkWhileItWaitsForItsInputChangesNothingOutsideIt) {
    // A root's build in a checkout of the user's: the user renames the program folder and puts a
    // link to a folder of root's in its place while OndixAdmin waits.
    for (const std::vector<std::string>& task :
         std::vector<std::vector<std::string>>{{"copy-settings", "644"}, {"install"}}) {
        SCOPED_TRACE(task[0]);
        const std::string checkout = base / "checkout", folder = checkout + "/prog";
        std::filesystem::remove_all(checkout);
        MakeProgramFolder(folder);
        ASSERT_EQ(::chown(checkout.c_str(), kUser, kUser), 0);
        const std::string folderBefore = Listing(folder);
        auto admin = Start(folder, task);
        ASSERT_TRUE(admin);
        WaitUntilItReadsItsInput(folder);  // or it has ended already
        const auto swap = AsUser("mv '" + folder + "' '" + folder + ".real' && ln -s '" + victim + "' '" + folder + "'");
        ASSERT_EQ(swap.exitCode, 0) << swap.output;
        // The request names the library with a size and time of its own, as an older updater did.
        std::string request = EncodeInstallRequest(Request("", "libOndixHelper.so"));
        request.insert(request.rfind('}'), R"(,"mdt":")" + std::string(kMdt) + R"(","size":18)");
        admin->write(task[0] == "install" ? request : "user=1\r\n");
        if (task[0] == "install") AnswersUpTo(*admin, InstallAnswer::Kind::Placed);  // until it has done its part
        admin->closeInput();
        admin->wait();
        EXPECT_EQ(Listing(victim), victimBefore) << "nothing written outside the real program folder";
        ::unlink(folder.c_str());
        ASSERT_EQ(::rename((folder + ".real").c_str(), folder.c_str()), 0);
        ::unlink((folder + "/OndixAdmin.lock").c_str());  // the tasks' lock, which the run made there
        EXPECT_EQ(Listing(folder), folderBefore) << "root's files unchanged";
    }
}

TEST_F(AdminAsRoot, ASettingsFileOrASubfolderOfTheUsersIsNotUsed) {
    const std::string folder = base / "prog";
    struct Case {
        const char* name;
        std::function<void()> plant;
        InstallRequest request;
        std::string answer;  // its one answer
    };
    const Case cases[] = {
        {"registry.ini the user's (naming the user's server)",
         [&] { ASSERT_EQ(::chown((folder + "/registry.ini").c_str(), kUser, kUser), 0); },
         Request("", "libOndixHelper.so"), "head 0 -"},
        {"registry.ini the user's group may write",
         [&] {
             ASSERT_EQ(::chown((folder + "/registry.ini").c_str(), 0, kUser), 0);
             ASSERT_EQ(::chmod((folder + "/registry.ini").c_str(), 0664), 0);
         },
         Request("", "libOndixHelper.so"), "head 0 -"},
        {"a subfolder of the user's holding a link",
         [&] {
             testsupport::makeDirs(folder + "/sub");
             ASSERT_EQ(::symlink((victim + "/libOndixHelper.so").c_str(), (folder + "/sub/a.bin").c_str()), 0);
             ASSERT_EQ(::lchown((folder + "/sub/a.bin").c_str(), kUser, kUser), 0);
             ASSERT_EQ(::chown((folder + "/sub").c_str(), kUser, kUser), 0);
         },
         Request("/sub", "a.bin"), "refused"},
        {"a subfolder that is a link",
         [&] { ASSERT_EQ(::symlink(victim.c_str(), (folder + "/sub").c_str()), 0); }, Request("/sub", "a.bin"),
         "refused"},
        {"the language list's folder the user's",
         [&] {
             testsupport::makeDirs(folder + "/tessdata");
             writeFile(folder + "/tessdata/langs.json",
                       R"({"items": [{"name": "A", "code": "a", "file": [)" + Item("/tessdata", "a.bin", 3) + "]}]}");
             ASSERT_EQ(::chown((folder + "/tessdata").c_str(), kUser, kUser), 0);
         },
         Request("/tessdata", "a.bin", InstallRequest::List::Languages), "head 0 -"},
    };
    service.putFile("ondix_win/sub/a.bin", "the user's bytes");
    service.putFile("ondix_win/tessdata/a.bin", "abc");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder);
        MakeProgramFolder(folder);
        ServiceManifest(service, {Item("", "libOndixHelper.so", 18), Item("/sub", "a.bin", 16)});
        c.plant();
        const std::size_t requests = service.log().size();
        auto admin = Start(folder, {"install"});
        ASSERT_TRUE(admin);
        ASSERT_TRUE(admin->write(EncodeInstallRequest(c.request)));
        std::string answer;
        EXPECT_EQ(admin->readLine(answer, std::chrono::seconds(60), kInstallLineMax),
                  platform::ChildProcess::ReadStatus::Line);
        EXPECT_EQ(answer, c.answer);
        EXPECT_TRUE(admin->wait().exitedWith(1));
        EXPECT_EQ(readFile(folder + "/libOndixHelper.so"), "root's library");
        EXPECT_EQ(Listing(victim), victimBefore);
        if (c.answer == "head 0 -") {
            EXPECT_EQ(service.log().size(), requests) << "nothing asked of a service it may not trust";
        }
        EXPECT_EQ(FileRequests(service, "ondix_win/sub/a.bin"), 0);
    }
    // Nor is a settings file of the user's rewritten for the machine's list.
    std::filesystem::remove_all(folder);
    MakeProgramFolder(folder);
    ASSERT_EQ(::chown((folder + "/registry.ini").c_str(), kUser, kUser), 0);
    const std::string settings = readFile(folder + "/registry.ini");
    EXPECT_TRUE(platform::makeSystemProcesses()->startAndWait(folder + "/OndixAdmin", {"logon-true"}, false).exitedWith(2));
    EXPECT_EQ(readFile(folder + "/registry.ini"), settings);
}

TEST_F(AdminAsRoot, TheShippedProgramDoesNotHonourTheTestAuthority) {
    const std::string folder = base / "prog";
    MakeProgramFolder(folder, (testsupport::binDir() + "/OndixAdmin").c_str());
    auto admin = Start(folder, {"install"});
    ASSERT_TRUE(admin);
    ASSERT_TRUE(admin->write(EncodeInstallRequest(Request("", "libOndixHelper.so"))));
    EXPECT_EQ(AnswersUpTo(*admin, InstallAnswer::Kind::Head), std::vector<std::string>{"head 0 -"});
    EXPECT_TRUE(admin->wait().exitedWith(1));
    EXPECT_EQ(readFile(folder + "/libOndixHelper.so"), "root's library");
}

TEST_F(AdminAsRoot, TwoRunsInARowInAFolderOnlyRootMayEnterBothWork) {
    const std::string closed = base / "closed", folder = closed + "/prog";
    testsupport::makeDirs(closed);
    ASSERT_EQ(::chmod(closed.c_str(), 0700), 0);
    MakeProgramFolder(folder);
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const std::string bytes = "library " + std::to_string(run);
        service.putFile("ondix_win/libOndixHelper.so", bytes);
        ServiceManifest(service, {Item("", "libOndixHelper.so", bytes.size())});
        auto admin = Start(folder, {"install"});
        ASSERT_TRUE(admin);
        ASSERT_TRUE(admin->write(EncodeInstallRequest(Request("", "libOndixHelper.so"))));
        EXPECT_EQ(AnswersUpTo(*admin, InstallAnswer::Kind::Placed).back(), "placed installed");
        EXPECT_TRUE(admin->wait().exitedWith(1));
        EXPECT_EQ(readFile(folder + "/libOndixHelper.so"), bytes);
        auto copy = Start(folder, {"copy-settings", "644"});
        ASSERT_TRUE(copy);
        copy->write("run=" + std::to_string(run) + "\r\n");
        EXPECT_TRUE(copy->wait().exitedWith(1));
        EXPECT_EQ(readFile(folder + "/Ondix.ini"), "run=" + std::to_string(run) + "\r\n");
    }
}

// A language file from the service is loaded by OndixCheck of the program folder in a child that
// runs as a user of its own, without groups or new privileges and with a memory limit (the test build notes
// its credentials in "check-record"): damaged data is refused and the old file kept, the real data
// installs.
TEST_F(AdminAsRoot, ALanguageFileIsLoadedWithoutRootBeforeItIsInstalled) {
    const std::string folder = base / "prog", tessdata = folder + "/tessdata";
    MakeProgramFolder(folder);
    testsupport::placeProgram(testsupport::binDir() + "/OndixCheck", folder + "/OndixCheck");
    testsupport::makeDirs(tessdata);
    ASSERT_EQ(::chmod(tessdata.c_str(), 0755), 0);
    testsupport::TempDir damagedFolder("ondix-damaged-data");
    ASSERT_TRUE(testsupport::WriteDamagedEnglishData(damagedFolder.path()));
    const struct {
        const char* name;
        std::string bytes;
        const char* last;
        bool installed;
    } cases[] = {
        {"damaged", readFile(damagedFolder / "eng.traineddata"), "placed failed", false},
        {"whole", readFile(testsupport::SystemRecognitionDataFolder() + "/eng.traineddata"), "placed installed", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.bytes.size(), 1000u);
        service.putFile("ondix_win/tessdata/eng.traineddata", c.bytes);
        writeFile(tessdata + "/langs.json", R"({"items": [{"name": "English", "code": "eng", "file": [)" +
                                                Item("/tessdata", "eng.traineddata", c.bytes.size()) + "]}]}");
        writeFile(tessdata + "/eng.traineddata", "the old file");
        ::unlink((folder + "/check-record").c_str());
        auto admin = Start(folder, {"install"});
        ASSERT_TRUE(admin);
        ASSERT_TRUE(admin->write(
            EncodeInstallRequest(Request("/tessdata", "eng.traineddata", InstallRequest::List::Languages))));
        const auto answers = AnswersUpTo(*admin, InstallAnswer::Kind::Placed);
        ASSERT_FALSE(answers.empty());
        EXPECT_EQ(answers.back(), c.last);
        EXPECT_TRUE(admin->wait().exitedWith(1));
        EXPECT_EQ(readFile(tessdata + "/eng.traineddata") == c.bytes, c.installed);
        if (!c.installed) {
            EXPECT_EQ(readFile(tessdata + "/eng.traineddata"), "the old file");
        }

        const std::string record = readFile(folder + "/check-record");
        // A user and a group of its own for the run, from the range kept for such ids.
        for (const char* key : {"Uid:", "Gid:"}) {
            const std::size_t at = record.find(key);
            ASSERT_NE(at, std::string::npos) << record;
            std::istringstream fields(record.substr(at + 4, record.find('\n', at) - at - 4));
            std::vector<unsigned long> ids;
            for (unsigned long id; fields >> id;) ids.push_back(id);
            ASSERT_EQ(ids.size(), 4u) << record;
            for (unsigned long id : ids) {
                EXPECT_EQ(id, ids[0]) << record;
                EXPECT_GE(id, 61184u) << record;
                EXPECT_LE(id, 65519u) << record;
            }
        }
        const std::size_t groups = record.find("Groups:");
        ASSERT_NE(groups, std::string::npos) << record;
        EXPECT_EQ(record.substr(groups, record.find('\n', groups) - groups).find_first_of("0123456789"),
                  std::string::npos)
            << "no supplementary group: " << record;
        EXPECT_NE(record.find("NoNewPrivs:\t1\n"), std::string::npos) << record;
        const std::size_t limit = record.find("Max address space");
        ASSERT_NE(limit, std::string::npos) << record;
        if (ondixcheck::kCheckMemoryLimited) {
            EXPECT_EQ(record.find("unlimited", limit), std::string::npos) << record;
        }
    }
}

}  // namespace

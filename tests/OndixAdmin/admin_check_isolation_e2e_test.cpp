// OndixAdmin as root installing a language file, whose check (a stand-in of OndixCheck that holds
// the bytes it is given) is looked at while it runs: it runs as a user id no account and no other
// process has (not nobody's), in a session of its own without a terminal, not dumpable, and the
// user nobody can neither signal nor trace it; it ends when OndixAdmin is killed; held past its time (stopped and
// traced by another process), it is killed, the file is refused and the task ends within a few
// seconds of that time.
// Needs root (to own the program folder and to act as another user); skips otherwise.
#include <signal.h>
#include <grp.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <fstream>
#include <memory>
#include <pwd.h>
#include <sstream>
#include <string>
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

constexpr uid_t kNobody = 65534;

std::string ProcFile(pid_t pid, const char* name) { return readFile("/proc/" + std::to_string(pid) + "/" + name); }

// The fields of /proc/<pid>/stat after the command's name, from the state on (field 3).
std::vector<std::string> StatFields(pid_t pid) {
    const std::string stat = ProcFile(pid, "stat");
    std::vector<std::string> fields;
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return fields;
    std::istringstream in(stat.substr(close + 1));
    for (std::string field; in >> field;) fields.push_back(field);
    return fields;
}

bool Ended(pid_t pid) {
    const auto fields = StatFields(pid);
    return fields.empty() || fields[0] == "Z";
}

// The ids of a /proc status line ("Uid:" or "Gid:"): real, effective, saved, file system.
std::vector<unsigned long> Ids(pid_t pid, const std::string& key) {
    std::istringstream status(ProcFile(pid, "status"));
    std::vector<unsigned long> ids;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key, 0) != 0) continue;
        std::istringstream fields(line.substr(key.size()));
        for (unsigned long id; fields >> id;) ids.push_back(id);
    }
    return ids;
}

// The processes other than `pid` with `id` among their user or group ids.
std::vector<pid_t> OthersWithId(pid_t pid, unsigned long id) {
    std::vector<pid_t> others;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t other = std::atoi(name.c_str());
        if (other == pid) continue;
        for (const char* key : {"Uid:", "Gid:"})
            for (unsigned long held : Ids(other, key))
                if (held == id) others.push_back(other);
    }
    return others;
}

// The child of `parent`; 0 when it has none.
pid_t ChildOf(pid_t parent) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto fields = StatFields(std::atoi(name.c_str()));
        if (fields.size() > 1 && std::atoi(fields[1].c_str()) == parent) return std::atoi(name.c_str());
    }
    return 0;
}

// What the user nobody may do to `pid`: bit 1 signal it, bit 2 trace it.
int WhatNobodyMayDo(pid_t pid) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0)
            ::_exit(100);
        int may = 0;
        if (::kill(pid, 0) == 0 || errno != EPERM) may |= 1;
        if (::ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) == 0) {
            may |= 2;
            ::ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
        }
        ::_exit(may);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

class AdminCheckIsolation : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root: OndixAdmin runs its checks as another user only as root";
        ASSERT_TRUE(service.started()) << service.error();
        ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
        testsupport::makeDirs(tessdata);
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        ASSERT_EQ(::chmod(tessdata.c_str(), 0755), 0);
        testsupport::placeProgram(std::getenv("ONDIX_ADMIN_TEST_BUILD"), folder + "/OndixAdmin");
        testsupport::placeProgram(std::getenv("ONDIX_CHECK_STANDIN"), folder + "/OndixCheck");
        service.writeMachineRegistry(folder + "/registry.ini");
        const std::string bytes = "hold these bytes: " + std::string(4000, 'x');
        service.putFile("ondix_win/tessdata/eng.traineddata", bytes);
        writeFile(tessdata + "/langs.json", R"({"items": [{"name": "English", "code": "eng", "file": [)" +
                                                Item("/tessdata", "eng.traineddata", bytes.size()) + "]}]}");
        writeFile(tessdata + "/eng.traineddata", "the old file");
    }
    void TearDown() override {
        if (tracer > 0) {
            ::kill(tracer, SIGKILL);
            ::waitpid(tracer, nullptr, 0);
        }
        if (check > 0 && !Ended(check)) ::kill(check, SIGKILL);
    }

    // Starts the install of the language file and finds its check, once it runs the stand-in.
    bool StartAndFindTheCheck() {
        admin = platform::makeSystemProcesses()->startWithPipes(folder + "/OndixAdmin", {"install"}, false);
        if (!admin || !admin->write(EncodeInstallRequest(
                          Request("/tessdata", "eng.traineddata", InstallRequest::List::Languages))))
            return false;
        testsupport::waitFor(
            [&] {
                for (const auto& process : platform::makeSystemProcesses()->list())
                    if (process.imagePath == folder + "/OndixAdmin") adminPid = process.id;
                check = adminPid > 0 ? ChildOf(adminPid) : 0;
                const auto uids = check > 0 ? Ids(check, "Uid:") : std::vector<unsigned long>{};
                // Past its change of user and its start (its input read whole: it sleeps).
                return !uids.empty() && uids[0] != 0 && ProcFile(check, "comm") != "OndixAdmin\n" &&
                       !StatFields(check).empty() && StatFields(check)[0] == "S";
            },
            testsupport::scaledBound(std::chrono::seconds(60)));
        return check > 0;
    }

    testsupport::ServiceStandIn service;
    testsupport::ScopedEnv trust{"ONDIX_TEST_CA_FILE", service.trustedAuthority()};
    testsupport::TempDir base{"ondix-admin-check"};
    std::string folder = base / "prog";
    std::string tessdata = folder + "/tessdata";
    std::unique_ptr<platform::ChildProcess> admin;
    pid_t adminPid = 0;
    pid_t check = 0;
    pid_t tracer = 0;
};

TEST_F(AdminCheckIsolation, TheCheckRunsAsAUserOfItsOwnThatNobodyCanReachAndEndsWithOndixAdmin) {
    ASSERT_TRUE(StartAndFindTheCheck()) << "no check started";
    const auto uids = Ids(check, "Uid:"), gids = Ids(check, "Gid:");
    ASSERT_EQ(uids.size(), 4u);
    ASSERT_EQ(gids.size(), 4u);
    const unsigned long uid = uids[0];
    for (unsigned long id : uids) EXPECT_EQ(id, uid);
    for (unsigned long id : gids) EXPECT_EQ(id, gids[0]);
    EXPECT_NE(uid, kNobody);
    EXPECT_NE(gids[0], kNobody);
    EXPECT_EQ(::getpwuid(static_cast<uid_t>(uid)), nullptr) << "an account's id";
    EXPECT_EQ(OthersWithId(check, uid), std::vector<pid_t>{}) << "another process has its user id";
    EXPECT_EQ(OthersWithId(check, gids[0]), std::vector<pid_t>{}) << "another process has its group id";

    // Fields 6 and 7 of stat: its session and its controlling terminal.
    const auto fields = StatFields(check);
    ASSERT_GT(fields.size(), 4u);
    EXPECT_EQ(std::atoi(fields[3].c_str()), check) << "a session of its own";
    EXPECT_EQ(fields[4], "0") << "no controlling terminal";

    EXPECT_EQ(WhatNobodyMayDo(check), 0) << "bit 1: nobody may signal it, bit 2: nobody may trace it";
    // Not dumpable (it runs a program it may not read): its memory's /proc file is root's, not its
    // user's.
    struct stat entry{};
    ASSERT_EQ(::stat(("/proc/" + std::to_string(check) + "/mem").c_str(), &entry), 0);
    EXPECT_EQ(entry.st_uid, 0u) << "the check is dumpable, so its own user could trace it";

    ASSERT_EQ(::kill(adminPid, SIGKILL), 0);
    admin->wait();
    EXPECT_TRUE(testsupport::waitFor([&] { return Ended(check); }, std::chrono::seconds(10)))
        << "the check outlived OndixAdmin";
    EXPECT_EQ(readFile(tessdata + "/eng.traineddata"), "the old file");
}

// Held past its time: stopped and traced by another process of root's, which holds back its end
// as long as it lives. OndixAdmin kills it, waits a few seconds at most for it to go, refuses the
// file and ends its task.
TEST_F(AdminCheckIsolation, ACheckHeldPastItsTimeIsKilledAndTheFileRefused) {
    constexpr int kCheckSeconds = 3;
    writeFile(folder + "/check-time", std::to_string(kCheckSeconds));
    ASSERT_TRUE(StartAndFindTheCheck()) << "no check started";
    const pid_t held = check;
    tracer = ::fork();
    ASSERT_GE(tracer, 0);
    if (tracer == 0) {
        // None of the test's descriptors (OndixAdmin's input among them) stays open here.
        ::syscall(SYS_close_range, 3u, ~0u, 0u);
        if (::ptrace(PTRACE_SEIZE, held, nullptr, nullptr) != 0) ::_exit(1);
        ::kill(held, SIGSTOP);
        for (int second = 0; second < 120; ++second) ::sleep(1);
        ::_exit(0);
    }
    EXPECT_TRUE(testsupport::waitFor([&] {
        return ProcFile(held, "status").find("TracerPid:\t" + std::to_string(tracer) + "\n") != std::string::npos;
    })) << "the check was not traced";
    // Its time, then a few seconds for the kill and the reaping it gives up on.
    const auto bound = std::chrono::seconds(kCheckSeconds + 20);
    std::string last;
    std::string line;
    while (admin->readLine(line, bound, kInstallLineMax) == platform::ChildProcess::ReadStatus::Line) {
        const auto answer = DecodeInstallAnswer(line);
        if (!answer || answer->kind == InstallAnswer::Kind::Placed) {
            last = line;
            break;
        }
    }
    EXPECT_EQ(last, "placed failed") << "the task did not end with the refusal in time";
    admin->closeInput();
    auto ended = std::async(std::launch::async, [&] { return admin->wait(); });
    const bool endedInTime = ended.wait_for(bound) == std::future_status::ready;
    EXPECT_TRUE(endedInTime) << "OndixAdmin did not end";
    if (!endedInTime) {
        ::kill(tracer, SIGKILL);
        ::kill(adminPid, SIGKILL);
    }
    EXPECT_EQ(readFile(tessdata + "/eng.traineddata"), "the old file");
}

}  // namespace

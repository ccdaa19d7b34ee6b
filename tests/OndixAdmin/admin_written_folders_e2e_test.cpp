// OndixAdmin as root against the folders it writes into: a folder whose default access list would
// give another user write on what root makes there is refused as one they may write is, and what a
// task that was ended mid-attempt left at the temporary names of the list's files goes at the next
// task's start, whichever file that task is asked for. Needs root; skips otherwise.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "admin_test_support.h"
#include "base/FileInstall.h"
#include "base/InstallProtocol.h"
#include "platform/core/processes.h"
#include "service_standin.h"
#include "test_support.h"

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::writeFile;
using namespace admintest;

namespace {

const std::string kRootsLibrary = "root's library";

class AdminWrittenFolders : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root: what OndixAdmin refuses and removes as root";
        ASSERT_TRUE(service.started()) << service.error();
        service.putFile("ondix_win/libOndixHelper.so", "the service's library");
        service.putFile("ondix_win/sub/a.bin", "the service's a.bin");
        ServiceManifest(service, {Item("", "libOndixHelper.so", 21), Item("/sub", "a.bin", 19),
                                  Item("/models", "hand.bin", 8, R"(, "type": 4)")});
    }

    // A program folder of root's: the test build of OndixAdmin, the machine's settings naming the
    // stand-in, root's old library and an empty subfolder.
    void MakeProgramFolder() const {
        std::filesystem::remove_all(folder);
        testsupport::makeDirs(folder + "/sub");
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        testsupport::placeProgram(std::getenv("ONDIX_ADMIN_TEST_BUILD"), folder + "/OndixAdmin");
        service.writeMachineRegistry(folder + "/registry.ini");
        writeFile(folder + "/libOndixHelper.so", kRootsLibrary);
        testsupport::setModified(folder + "/libOndixHelper.so", kOldTime);
    }

    // One request to a new install task; its answers up to the one that ends the attempt, and
    // "exit <code>" once the task ended.
    std::vector<std::string> Install(const InstallRequest& request) const {
        auto admin = platform::makeSystemProcesses()->startWithPipes(folder + "/OndixAdmin", {"install"}, false);
        if (!admin) return {"not started"};
        admin->write(EncodeInstallRequest(request));
        std::vector<std::string> lines;
        std::string line;
        while (admin->readLine(line, testsupport::scaledBound(std::chrono::seconds(60)), kInstallLineMax) ==
               platform::ChildProcess::ReadStatus::Line) {
            lines.push_back(line);
            const auto answer = DecodeInstallAnswer(line);
            if (!answer || answer->kind == InstallAnswer::Kind::Placed || answer->kind == InstallAnswer::Kind::Refused ||
                (answer->kind == InstallAnswer::Kind::Head && answer->status != 200))
                break;
        }
        admin->closeInput();
        const auto end = admin->wait();
        lines.push_back(end.exitedWith(1) ? "exit 1" : end.exitedWith(2) ? "exit 2" : "exit other");
        return lines;
    }

    testsupport::ServiceStandIn service;
    testsupport::ScopedEnv trust{"ONDIX_TEST_CA_FILE", service.trustedAuthority()};
    testsupport::TempDir base{"ondix-admin-written"};
    std::string folder = base / "prog";
};

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "; ";
    return out;
}

TEST_F(AdminWrittenFolders, AFolderWhoseDefaultAccessListLetsAnotherWriteWhatRootMakesIsRefused) {
    const struct Case {
        const char* name;
        const char* entry;  // a default entry, as setfacl -d -m takes it
        const char* at;     // below the program folder
        InstallRequest request;
        std::vector<std::string> refusal;  // its answers and end; none when it installs
    } cases[] = {
        {"the program folder, a named user", "u:65534:rwx", "", Request("", "libOndixHelper.so"), {"exit 2"}},
        {"the program folder, a named group", "g:65534:rwx", "", Request("", "libOndixHelper.so"), {"exit 2"}},
        {"the program folder, all others", "o::rwx", "", Request("", "libOndixHelper.so"), {"exit 2"}},
        {"a subfolder, a named user", "u:65534:rwx", "/sub", Request("/sub", "a.bin"), {"refused", "exit 1"}},
        {"the program folder, a named user who may only read", "u:65534:r-x", "", Request("", "libOndixHelper.so"),
         {}},
        {"the program folder, root named", "u:0:rwx", "", Request("", "libOndixHelper.so"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeProgramFolder();
        const auto set = testsupport::runProcess({"/usr/bin/setfacl", "-d", "-m", c.entry, folder + c.at});
        ASSERT_EQ(set.exitCode, 0) << set.output;
        const auto answers = Install(c.request);
        const std::string target = folder + c.request.path + "/" + c.request.name;
        if (!c.refusal.empty()) {
            EXPECT_EQ(answers, c.refusal) << Joined(answers);
            EXPECT_EQ(fileExists(target) ? readFile(target) : "", c.request.path.empty() ? kRootsLibrary : "");
            continue;
        }
        ASSERT_GE(answers.size(), 2u);
        EXPECT_EQ(answers[answers.size() - 2], "placed installed") << Joined(answers);
        EXPECT_EQ(answers.back(), "exit 1");
        // What root made there gives no one else write.
        EXPECT_EQ(readFile(target), "the service's library");
        const auto list = testsupport::runProcess({"/usr/bin/getfacl", "-cp", target});
        EXPECT_EQ(list.output.find("user:65534:rw"), std::string::npos) << list.output;
    }
    // The refusal says why.
    MakeProgramFolder();
    ASSERT_EQ(testsupport::runProcess({"/usr/bin/setfacl", "-d", "-m", "u:65534:rwx", folder}).exitCode, 0);
    const auto told =
        testsupport::runProcess({"/bin/sh", "-c", "exec \"$0\" copy-settings 644 </dev/null", folder + "/OndixAdmin"});
    EXPECT_EQ(told.exitCode, 2);
    EXPECT_NE(told.output.find("OndixAdmin: the folder '" + folder + "' lets other users change the files made in it"),
              std::string::npos)
        << told.output;
    EXPECT_FALSE(fileExists(folder + "/Ondix.ini"));
}

TEST_F(AdminWrittenFolders, WhatAnEndedTaskLeftAtTheListsTemporaryNamesGoesAtTheNextTasksStart) {
    MakeProgramFolder();
    const std::string elsewhere = base / "root's own file";
    writeFile(elsewhere, "kept");
    const struct Left {
        const char* name;
        std::string at;  // below the program folder
        enum Kind { File, Link, Folder } kind;
        bool goes;
    } left[] = {
        {"the library's, in the program folder", "/" + InstallTemporaryName("libOndixHelper.so"), Left::File, true},
        {"a subfolder's file's, in its folder", "/sub/" + InstallTemporaryName("a.bin"), Left::File, true},
        {"a subfolder's file's, in the folder above", "/" + InstallTemporaryName("a.bin"), Left::File, true},
        {"a file's whose folder is missing, in the program folder", "/" + InstallTemporaryName("hand.bin"),
         Left::Link, true},
        {"a folder at a listed file's temporary name", "/sub/" + InstallTemporaryName("libOndixHelper.so"),
         Left::Folder, false},
        {"a file no list names", "/" + InstallTemporaryName("other.bin"), Left::File, false},
    };
    for (const Left& l : left) {
        const std::string path = folder + l.at;
        if (l.kind == Left::File) writeFile(path, "half a download");
        if (l.kind == Left::Link) { ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0); }
        if (l.kind == Left::Folder) testsupport::makeDirs(path);
    }
    // A task asked for one file of the manifest.
    const auto answers = Install(Request("", "libOndixHelper.so"));
    EXPECT_EQ(answers.back(), "exit 1") << Joined(answers);
    EXPECT_EQ(answers[answers.size() - 2], "placed installed") << Joined(answers);
    for (const Left& l : left) {
        SCOPED_TRACE(l.name);
        struct stat info{};
        EXPECT_EQ(::lstat((folder + l.at).c_str(), &info) == 0, !l.goes);
    }
    EXPECT_EQ(readFile(elsewhere), "kept");
}

}  // namespace

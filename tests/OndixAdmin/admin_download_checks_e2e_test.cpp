// OndixAdmin as root against the service stand-in: what it downloads is checked and comes only from
// the service its machine settings name. A listed digest (in either letter case) installs the file
// and a wrong one keeps the old file; an answer that redirects an item or the manifest to another
// origin (a second stand-in the client also trusts) installs nothing and that origin is never
// asked; of the manifest it takes only the entry the updater would choose for the file; and a body
// that trickles in ends the attempt at a deadline its length sets.
// Needs root (the checks it makes as root are the point); skips otherwise.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/DownloadedFiles.h"
#include "base/FileInstall.h"
#include "base/InstallProtocol.h"
#include "admin_test_support.h"
#include "platform/core/processes.h"
#include "service_standin.h"
#include "test_support.h"

using testsupport::readFile;
using testsupport::writeFile;
using namespace admintest;

namespace {

const std::string kOld = "root's library";
const std::string kNew = "the new library!!!";  // 18 bytes, as the manifest lists it

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Its answers to one request, up to the one that ends it: "refused", a head that brings no body,
// "body broken" or "placed ...".
std::vector<std::string> Outcome(platform::ChildProcess& admin) {
    std::vector<std::string> lines;
    std::string line;
    while (admin.readLine(line, std::chrono::seconds(60), kInstallLineMax) ==
           platform::ChildProcess::ReadStatus::Line) {
        lines.push_back(line);
        const auto answer = DecodeInstallAnswer(line);
        if (!answer) break;
        if (answer->kind == InstallAnswer::Kind::Refused || answer->kind == InstallAnswer::Kind::Placed) break;
        if (answer->kind == InstallAnswer::Kind::Head && !(answer->status == 200 && answer->length)) break;
        if (answer->kind == InstallAnswer::Kind::Body && !answer->complete) break;
    }
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "; ";
    return out;
}

class AdminDownloadChecks : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root: what OndixAdmin checks as root";
        ASSERT_TRUE(service.started()) << service.error();
        ASSERT_TRUE(elsewhere.started()) << elsewhere.error();
        service.putFile("ondix_win/libOndixHelper.so", kNew);
    }

    // A program folder of root's with the test build of OndixAdmin, the machine's settings naming
    // the service and root's old library.
    void MakeProgramFolder() const {
        std::filesystem::remove_all(folder);
        testsupport::makeDirs(folder);
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        testsupport::placeProgram(std::getenv("ONDIX_ADMIN_TEST_BUILD"), folder + "/OndixAdmin");
        service.writeMachineRegistry(folder + "/registry.ini");
        writeFile(folder + "/libOndixHelper.so", kOld);
        testsupport::setModified(folder + "/libOndixHelper.so", kOldTime);
    }

    // One install request to a new OndixAdmin; its answers to it.
    std::vector<std::string> Install(const InstallRequest& request) const {
        auto admin = platform::makeSystemProcesses()->startWithPipes(folder + "/OndixAdmin", {"install"}, false);
        if (!admin) return {"(not started)"};
        admin->write(EncodeInstallRequest(request));
        std::vector<std::string> lines = Outcome(*admin);
        admin->closeInput();
        EXPECT_TRUE(admin->wait().exitedWith(1));
        return lines;
    }

    static std::string Sha256Of(const std::string& bytes) {
        testsupport::TempDir dir("ondix-digest");
        writeFile(dir / "bytes", bytes);
        return FileSha256Hex(dir / "bytes").value_or("");
    }

    testsupport::ServiceStandIn service;
    // Another origin on another loopback port, with a certificate the client trusts as much.
    testsupport::ServiceStandIn elsewhere{[&] {
        testsupport::StandInOptions options;
        options.authorityOf = service.folder();
        return options;
    }()};
    testsupport::ScopedEnv trust{"ONDIX_TEST_CA_FILE", service.trustedAuthority()};
    testsupport::TempDir base{"ondix-admin-checks"};
    std::string folder = base / "prog";
};

TEST_F(AdminDownloadChecks, AListedDigestInstallsTheFileAndAWrongOneKeepsTheOld) {
    const struct Case {
        const char* name;
        std::string sha256;
        bool installs;
    } cases[] = {
        {"the digest in lower case", Sha256Of(kNew), true},
        {"the digest in upper case", Upper(Sha256Of(kNew)), true},
        {"the digest of other bytes", Sha256Of("other bytes of the same size"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.sha256.size(), 64u);
        MakeProgramFolder();
        ServiceManifest(service, {Item("", "libOndixHelper.so", kNew.size(), R"(, "sha256": ")" + c.sha256 + "\"")});
        const std::size_t asked = service.log().size();
        const auto lines = Install(Request("", "libOndixHelper.so"));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.installs ? "placed installed" : "placed failed") << Joined(lines);
        EXPECT_EQ(readFile(folder + "/libOndixHelper.so"), c.installs ? kNew : kOld);
        EXPECT_EQ(testsupport::modifiedAt(folder + "/libOndixHelper.so"), c.installs ? kMdtSeconds : kOldTime);
        EXPECT_FALSE(testsupport::fileExists(folder + "/" + InstallTemporaryName("libOndixHelper.so")));
        // The downloads asked for their connections to be closed (the library adds its own Keep-Alive).
        ASSERT_TRUE(service.waitForRequests(asked + 2));  // the manifest, the file
        for (const auto& request : service.log())
            EXPECT_EQ(request.header("Connection").rfind("close", 0), 0u) << request.line;
    }
}

TEST_F(AdminDownloadChecks, ARedirectToAnotherOriginInstallsNothingAndThatOriginIsNeverAsked) {
    // The other origin holds bytes of the listed size and a manifest of its own that lists them.
    const std::string theirs = "another's library!";
    ASSERT_EQ(theirs.size(), kNew.size());
    elsewhere.putFile("ondix_win/libOndixHelper.so", theirs);
    elsewhere.putFile("ondix_win/items.json",
                      R"({"items": [)" + Item("", "libOndixHelper.so", theirs.size()) + "]}");
    for (const int status : {301, 302, 303}) {
        for (const char* file : {"ondix_win/libOndixHelper.so", "ondix_win/items.json"}) {
            SCOPED_TRACE(std::to_string(status) + " for " + file);
            MakeProgramFolder();
            const bool manifest = std::string(file) == "ondix_win/items.json";
            // With the manifest redirected the service keeps none; the item redirected, it lists it.
            if (manifest)
                ::unlink((service.filesFolder() + "/ondix_win/items.json").c_str());
            else
                ServiceManifest(service, {Item("", "libOndixHelper.so", kNew.size())});
            service.script(R"({"rules": [{"request": "getFile", "file": ")" + std::string(file) +
                           R"(", "status": )" + std::to_string(status) + R"(, "body_text": "",
                              "headers": {"Location": ")" + elsewhere.baseAddress() + "/" + file + R"("}}]})");
            const std::size_t asked = service.log().size();
            const auto lines = Install(Request("", "libOndixHelper.so"));
            ASSERT_FALSE(lines.empty());
            // The redirect is the answer: a failed attempt (the manifest's: no list, "head 0 -").
            EXPECT_EQ(lines.front(), manifest ? std::string("head 0 -") : "head " + std::to_string(status) + " 0")
                << Joined(lines);
            EXPECT_EQ(readFile(folder + "/libOndixHelper.so"), kOld);
            EXPECT_TRUE(service.waitForRequests(asked + 1));
            EXPECT_TRUE(elsewhere.log().empty()) << elsewhere.log().front().line;
        }
    }
}

TEST_F(AdminDownloadChecks, ABodyThatTricklesInEndsTheAttemptAtItsDeadline) {
    // 2 KiB listed, sent 512 bytes (a read of the library's) every 20 s: each read well within
    // the 30 s time-out, the whole far slower than the slowest pace a transfer may keep.
    const std::string slow(2048, 's');
    service.putFile("ondix_win/slow.bin", slow);
    MakeProgramFolder();
    ServiceManifest(service, {Item("", "slow.bin", slow.size())});
    service.script(R"({"rules": [{"request": "getFile", "file": "ondix_win/slow.bin",
                                  "drip": {"bytes": 512, "every": 20}}]})");
    const auto lines = Install(Request("", "slow.bin"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "head 200 2048") << Joined(lines);
    EXPECT_EQ(lines.back(), "body broken") << Joined(lines);
    EXPECT_FALSE(testsupport::fileExists(folder + "/slow.bin"));
    EXPECT_FALSE(testsupport::fileExists(folder + "/" + InstallTemporaryName("slow.bin")));
}

TEST_F(AdminDownloadChecks, OnlyTheEntryTheUpdaterWouldChooseIsInstalled) {
    // The main program beside it carries the product version (the shipped OndixAdmin carries the
    // build's, 1.0 or later); root reads it itself.
    const auto versioned = [&] {
        testsupport::placeProgram(testsupport::binDir() + "/OndixAdmin", folder + "/Ondix");
    };
    const std::string models = "the gesture model";
    service.putFile("ondix_win/models/hand.bin", models);
    const struct Case {
        const char* name;
        std::vector<std::string> items;
        InstallRequest request;
        bool installs;
    } cases[] = {
        {"for later versions only", {Item("", "libOndixHelper.so", kNew.size(), R"(, "minver": "999.0.0.0")")},
         Request("", "libOndixHelper.so"), false},
        {"for earlier versions only", {Item("", "libOndixHelper.so", kNew.size(), R"(, "maxver": "0.0.0.1")")},
         Request("", "libOndixHelper.so"), false},
        {"for the running version", {Item("", "libOndixHelper.so", kNew.size(), R"(, "minver": "0.0.0.1")")},
         Request("", "libOndixHelper.so"), true},
        {"a gesture model while the caller's camera AI is off",
         {Item("/models", "hand.bin", models.size(), R"(, "type": 4)")}, Request("/models", "hand.bin"), false},
        {"a gesture model while the caller's camera AI is on",
         {Item("/models", "hand.bin", models.size(), R"(, "type": 4)")},
         [] {
             InstallRequest r = Request("/models", "hand.bin");
             r.cameraAI = true;
             return r;
         }(),
         true},
        {"updated only where installed, and not installed",
         {Item("/models", "hand.bin", models.size(), R"(, "exists": 1)")}, Request("/models", "hand.bin"), false},
        {"updated only where installed, and installed",
         {Item("", "libOndixHelper.so", kNew.size(), R"(, "exists": 1)")}, Request("", "libOndixHelper.so"), true},
        {"an entry that does not apply, then the one that does",
         {Item("", "libOndixHelper.so", 5, R"(, "minver": "999.0.0.0")"), Item("", "libOndixHelper.so", kNew.size())},
         Request("", "libOndixHelper.so"), true},
        {"two entries that apply: the first",
         {Item("", "libOndixHelper.so", kNew.size()), Item("", "libOndixHelper.so", 5)},
         Request("", "libOndixHelper.so"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeProgramFolder();
        versioned();
        ServiceManifest(service, c.items);
        const std::string target = folder + c.request.path + "/" + c.request.name;
        const std::string before = readFile(target);
        const auto lines = Install(c.request);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.installs ? "placed installed" : "refused") << Joined(lines);
        EXPECT_EQ(readFile(target), c.installs ? (c.request.name == "hand.bin" ? models : kNew) : before);
    }
}

}  // namespace

// OndixAdmin started as a plain child in a program folder of its own, against the service stand-in:
// each request's steps are answered in order and the file the service's manifest lists installed;
// what is not a request is refused without a request to the service; nothing of its caller's environment is used; the end of
// its input abandons a transfer; two install tasks never write the folder at the same time; the
// settings copy and the sign-in-screen list.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/DownloadedFiles.h"
#include "base/FileInstall.h"
#include "base/InstallProtocol.h"
#include "admin_test_support.h"
#include "platform/core/processes.h"
#include "platform/core/registry.h"
#include "service_standin.h"
#include "test_support.h"

using testsupport::readFile;
using testsupport::writeFile;
using namespace admintest;

namespace {

// Runs the real program as a child process in a temporary folder and checks three things: the
// answer lines it prints, its exit status and what it leaves on disk. The fixture starts a local
// service, places the program and writes a registry.ini beside it that names that service, so a
// test only has to add files, a manifest and requests. Requests go in through a pipe one line at a
// time, and the answers are read back up to the kind that ends the step under test. Exit status 1
// is the normal end and 2 a task that was refused or failed.
class Admin : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.started()) << service.error();
        // The test build: the same program, which also as root trusts the stand-in's authority.
        testsupport::placeProgram(std::getenv("ONDIX_ADMIN_TEST_BUILD"), program);
        // The program finds its service through this file in its own folder, so it must be in
        // place before a test calls Start().
        service.writeMachineRegistry(prog + "/registry.ini");
    }
    // Hides the helper of the same name, so the call inside has to be qualified; unqualified, the
    // name would find this one-argument method and not compile.
    void ServiceManifest(const std::vector<std::string>& items) const { admintest::ServiceManifest(service, items); }

    // The caller owns the child. The pointer can be null when the program did not start, which is
    // why the tests assert it before they write.
    std::unique_ptr<platform::ChildProcess> Start(const std::vector<std::string>& args = {"install"}) const {
        return platform::makeSystemProcesses()->startWithPipes(program, args, false);
    }
    // The members below are initialised in the order they are declared, and that order matters:
    // program is built from prog, prog from progDir, and trust asks the running service for its
    // authority.
    testsupport::ServiceStandIn service;
    testsupport::TempDir progDir{"ondix-admin-prog"};
    std::string prog = progDir.path();
    std::string program = prog + "/OndixAdmin";
    testsupport::ScopedEnv trust{"ONDIX_TEST_CA_FILE", service.trustedAuthority()};
};

TEST_F(Admin, AnswersEachStepInOrderAndInstallsTheFile) {
    // Two requests go to one task. The first is listed and served, so it runs through head,
    // progress, body and placed; the second is listed too but has no file at the service, so its
    // head is its only answer.
    const std::string bytes(300000, 'b');
    service.putFile("ondix_win/sub/file.bin", bytes);
    ServiceManifest({Item("/sub", "file.bin", bytes.size()), Item("/missing", "file.bin", 5)});
    auto admin = Start();
    ASSERT_TRUE(admin);
    ASSERT_TRUE(admin->write(EncodeInstallRequest(Request("/sub", "file.bin"))));
    const auto lines = AnswersUpTo(*admin, InstallAnswer::Kind::Placed);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "head 200 300000");
    // Everything between the first line and the last two must be progress. Writing i + 2 < size
    // avoids subtracting from an unsigned size, and with exactly three lines the loop runs zero
    // times, so an install that reports no progress also passes.
    for (std::size_t i = 1; i + 2 < lines.size(); ++i) EXPECT_EQ(lines[i].rfind("progress ", 0), 0u) << lines[i];
    EXPECT_EQ(lines[lines.size() - 2], "body complete");
    EXPECT_EQ(lines.back(), "placed installed");
    EXPECT_EQ(readFile(prog + "/sub/file.bin"), bytes);
    // The installed file carries the time of its manifest entry, not the moment it was written.
    EXPECT_EQ(testsupport::modifiedAt(prog + "/sub/file.bin"), kMdtSeconds);

    // Not at the service: the head only, and no folder made for it.
    ASSERT_TRUE(admin->write(EncodeInstallRequest(Request("/missing", "file.bin"))));
    const auto missing = AnswersUpTo(*admin, InstallAnswer::Kind::Head);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].rfind("head 404 ", 0), 0u) << missing[0];
    EXPECT_FALSE(testsupport::fileExists(prog + "/missing"));
    EXPECT_TRUE(admin->wait().exitedWith(1));
}

TEST_F(Admin, RefusesWhatIsNotARequestAndAsksTheServiceNothing) {
    const std::string good = EncodeInstallRequest(Request("", "file.bin"));
    // Swaps one piece of a valid request for another, so that a refusal can only be due to that
    // piece. The piece must occur in the encoded line: if the encoding changes and find() returns
    // npos, replace() throws and the test fails instead of sending an unaltered request.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string line = good;
        line.replace(line.find(from), from.size(), to);
        return line;
    };
    // The first two are not request objects at all. Among the altered ones are a name and a path
    // that climb out with "..", a path without its leading slash, a list that is unknown, a number
    // or absent, and a request whose name field is called something else.
    const std::vector<std::string> lines = {
        "not json\n",
        "[]\n",
        with(R"("name":"file.bin")", R"("name":"../file.bin")"),
        with(R"("path":"")", R"("path":"/..")"),
        with(R"("path":"")", R"("path":"tmp")"),
        with(R"("list":"items")", R"("list":"other")"),
        with(R"("list":"items")", R"("list":1)"),
        with(R"("list":"items",)", ""),
        with(R"("userAgent":")", R"("userAgent":"\r\nX-Injected: 1")"),
        with(R"("name":")", R"("x":")"),
    };
    // One task takes all the lines, which also shows that a refusal does not end it: the next line
    // still gets its own answer.
    auto admin = Start();
    ASSERT_TRUE(admin);
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        ASSERT_TRUE(admin->write(line));
        EXPECT_EQ(AnswersUpTo(*admin, InstallAnswer::Kind::Refused), std::vector<std::string>{"refused"});
    }
    // A line longer than any request ends its input, and with it the task.
    admin->write(std::string(kInstallLineMax + 10, 'x'));
    std::string line;
    // Ended, not Line or TimedOut: the overlong line gets no answer, and the task closes its
    // output without waiting for more.
    EXPECT_EQ(admin->readLine(line, std::chrono::seconds(30), kInstallLineMax), platform::ChildProcess::ReadStatus::Ended);
    admin->wait();
    // Covers the manifest as well: a malformed request is turned down before anything is fetched.
    EXPECT_TRUE(service.log().empty());
}

TEST_F(Admin, TakesNothingOfItsCallersEnvironment) {
    service.putFile("ondix_win/file.bin", "abc");
    ServiceManifest({Item("", "file.bin", 3)});
    // An authority named by the caller's environment is not trusted, nor any of the caller's folders used.
    testsupport::TempDir home("ondix-admin-home");
    testsupport::ScopedEnv noTestAuthority("ONDIX_TEST_CA_FILE", std::nullopt);
    testsupport::ScopedEnv certificates("SSL_CERT_FILE", service.trustedAuthority());
    testsupport::ScopedEnv homeFolder("HOME", home.path());
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", home / "config");
    testsupport::ScopedEnv data("XDG_DATA_HOME", home / "data");
    auto admin = Start();
    ASSERT_TRUE(admin);
    ASSERT_TRUE(admin->write(EncodeInstallRequest(Request("", "file.bin"))));
    // Status 0 stands for no HTTP answer and "-" for no length.
    EXPECT_EQ(AnswersUpTo(*admin, InstallAnswer::Kind::Head), std::vector<std::string>{"head 0 -"})
        << "no answer: the stand-in's certificate is not trusted";
    EXPECT_TRUE(admin->wait().exitedWith(1));
    EXPECT_FALSE(testsupport::fileExists(prog + "/file.bin"));
    // The config and data folders named above lie inside home, so one check covers all three
    // variables.
    EXPECT_TRUE(std::filesystem::is_empty(home.path())) << "nothing made in the caller's folders";
}

TEST_F(Admin, TheEndOfItsInputAbandonsTheTransferAndLeavesTheOldFile) {
    // The service holds 64 KiB, but the manifest and the announced length both say 1,000,000,000
    // bytes. The two agree, so the head is accepted, yet the body can never be completed and the
    // transfer is still open when the input closes.
    service.putFile("ondix_win/big.bin", std::string(65536, 'z'));
    ServiceManifest({Item("", "big.bin", 1000000000)});
    service.script(R"({"rules": [{"request": "getFile", "file": "ondix_win/big.bin", "announce": 1000000000}]})");
    writeFile(prog + "/big.bin", "old");
    auto admin = Start();
    ASSERT_TRUE(admin);
    ASSERT_TRUE(admin->write(EncodeInstallRequest(Request("", "big.bin"))));
    // Waiting for the head makes sure the transfer has begun; closing the input earlier would test
    // a task that had not started its download.
    ASSERT_EQ(AnswersUpTo(*admin, InstallAnswer::Kind::Head), std::vector<std::string>{"head 200 1000000000"});
    admin->closeInput();
    const auto start = std::chrono::steady_clock::now();
    // Asks for the answers up to a placed line that must not come, so it collects everything up to
    // the end of the output. The last line has to be the broken body.
    const auto rest = AnswersUpTo(*admin, InstallAnswer::Kind::Placed);
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back(), "body broken");
    EXPECT_TRUE(admin->wait().exited());
    // The bound ties the end to the closed input: a task that sat out the stalled transfer would
    // take longer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(readFile(prog + "/big.bin"), "old");
    EXPECT_FALSE(testsupport::fileExists(prog + "/" + InstallTemporaryName("big.bin")));
}

TEST_F(Admin, TwoInstallTasksNeverWriteTheFolderAtOnce) {
    service.putFile("ondix_win/file.bin", "abc");
    // "/none" is listed but not served, so the first task is done with its request after a 404
    // head and then idles, still holding the folder.
    ServiceManifest({Item("", "file.bin", 3), Item("/none", "file.bin", 3)});
    auto first = Start();
    ASSERT_TRUE(first);
    // The first task holds the folder from its start: the second answers only once the first ended.
    ASSERT_TRUE(first->write(EncodeInstallRequest(Request("/none", "file.bin"))));
    // The head proves that the first task is running and has the folder before the second starts;
    // without this wait either could get it first.
    AnswersUpTo(*first, InstallAnswer::Kind::Head);
    auto second = Start();
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->write(EncodeInstallRequest(Request("", "file.bin"))));
    std::string line;
    // TimedOut means the second task is alive and silent. Ended would mean that it gave up, and a
    // line that it did not wait.
    EXPECT_EQ(second->readLine(line, std::chrono::milliseconds(500), kInstallLineMax),
              platform::ChildProcess::ReadStatus::TimedOut);
    EXPECT_TRUE(first->wait().exitedWith(1));
    // The request is not sent again: it has been waiting in the pipe since before the first task
    // ended.
    const auto answers = AnswersUpTo(*second, InstallAnswer::Kind::Placed);
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers.back(), "placed installed");
    EXPECT_TRUE(second->wait().exitedWith(1));
}

TEST_F(Admin, SettingsCopyWritesTheBytesItIsGivenAsOpenAsTheirSource) {
    // The argument is the source's mode in octal. The expected copy loses write permission for
    // group and others and always lets its owner read and write: 0666 becomes 0644, and 400
    // becomes 0600. 999 is not octal, 17777 is more than a mode can hold, and the last input is
    // one byte over 4 MiB.
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int exitCode;
        mode_t mode;  // of the copy, when written
    } cases[] = {
        {{"copy-settings", "640"}, "a=1\r\n", 1, 0640},
        {{"copy-settings", "0666"}, "b=2\r\n", 1, 0644},  // never writable by others
        {{"copy-settings", "400"}, "c=3\r\n", 1, 0600},
        {{"copy-settings", "999"}, "d=4\r\n", 2, 0},
        {{"copy-settings", "17777"}, "d=4\r\n", 2, 0},
        {{"copy-settings"}, "d=4\r\n", 2, 0},
        {{"copy-settings", "644"}, std::string((4 << 20) + 1, 'x'), 2, 0},  // more than a settings file
    };
    // Carried from case to case: a refused copy must leave the previous one as it was, so the last
    // four cases still expect "c=3\r\n". A successful case has to come first, or there would be no
    // file for stat() to find.
    std::string expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "(no mode)");
        auto admin = Start(c.args);
        ASSERT_TRUE(admin);
        admin->write(c.input);
        EXPECT_TRUE(admin->wait().exitedWith(c.exitCode));
        if (c.exitCode == 1) expected = c.input;
        EXPECT_EQ(readFile(prog + "/Ondix.ini"), expected);
        struct stat info{};
        ASSERT_EQ(::stat((prog + "/Ondix.ini").c_str(), &info), 0);
        if (c.exitCode == 1) { EXPECT_EQ(info.st_mode & 0777, c.mode); }
    }
}

TEST_F(Admin, SignInScreenListNeedsRoot) {
    const bool root = ::geteuid() == 0;
    // The system's key exists; the program is added to it and removed again, or nothing when not root.
    const wchar_t* const key = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Accessibility";
    // Opens the same registry.ini the program uses, as its machine half. The key is created first
    // because the result of openKey is used without a check.
    auto machine = platform::makeFileRegistry(prog + "/unused.ini", prog + "/registry.ini", true);
    ASSERT_TRUE(machine->createKey(platform::RegistryRoot::LocalMachine, key));
    machine->openKey(platform::RegistryRoot::LocalMachine, key, platform::RegistryAccess::Write)
        ->writeString(L"Configuration", L"other");
    // The order matters: adding comes first, so that as root the removal has an entry to remove.
    for (const char* task : {"logon-true", "logon-false"}) {
        SCOPED_TRACE(task);
        // Success is what the list holds afterwards: without root it never holds the program.
        const bool on = std::string(task) == "logon-true";
        // Reads as (root || !on) ? 1 : 2. Without root, logon-true fails with 2, while logon-false
        // still returns 1 because the program is already absent from the list.
        EXPECT_TRUE(platform::makeSystemProcesses()->startAndWait(program, {task}, false).exitedWith(root || !on ? 1 : 2));
        // Looks at the file's text rather than through machine, since another process made the
        // change.
        const bool listed = readFile(prog + "/registry.ini").find("quendrix_ondix_v1") != std::string::npos;
        EXPECT_EQ(listed, root && std::string(task) == "logon-true");
    }
    EXPECT_TRUE(platform::makeSystemProcesses()->startAndWait(program, {"logon-maybe"}, false).exitedWith(2));
}

TEST_F(Admin, AsRootItWorksOnlyInAProgramFolderRootAloneMayChange) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the check is what OndixAdmin does as root";
    service.putFile("ondix_win/file.bin", "abc");
    ServiceManifest({Item("", "file.bin", 3)});
    // Group write (0775) is accepted because the loop gives the folder to group 0. Write
    // permission for others (0757) is not, nor is an owner other than root, even with the plain
    // 0755.
    struct Case {
        uid_t owner;
        mode_t mode;
        bool works;
    } cases[] = {{0, 0755, true}, {0, 0775, true}, {0, 0757, false}, {65534, 0755, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.owner) + " " + std::to_string(c.mode));
        ASSERT_EQ(::chown(prog.c_str(), c.owner, 0), 0);
        ASSERT_EQ(::chmod(prog.c_str(), c.mode), 0);
        ::unlink((prog + "/file.bin").c_str());
        auto admin = Start();
        ASSERT_TRUE(admin);
        admin->write(EncodeInstallRequest(Request("", "file.bin")));
        const auto answers = AnswersUpTo(*admin, InstallAnswer::Kind::Placed);
        EXPECT_EQ(!answers.empty() && answers.back() == "placed installed", c.works);
        EXPECT_EQ(admin->wait().exitedWith(1), c.works);
        EXPECT_EQ(testsupport::fileExists(prog + "/file.bin"), c.works);
        // The folder check holds for tasks other than install too. Removing an entry that is not
        // there succeeds, as the sign-in test shows, so a failure here comes from the folder.
        EXPECT_EQ(platform::makeSystemProcesses()->startAndWait(program, {"logon-false"}, false).exitedWith(1), c.works);
    }
    ::chown(prog.c_str(), 0, 0);
    ::chmod(prog.c_str(), 0700);
}

}  // namespace

namespace {

// The time `seconds` from now, as a list gives it.
std::string MdtFromNow(std::time_t seconds) {
    // The text ends in a fixed +0000, so the fields must come from gmtime_r; local time would
    // shift the result by the machine's offset.
    const std::time_t when = std::time(nullptr) + seconds;
    struct tm fields{};
    ::gmtime_r(&when, &fields);
    // The text is 24 characters, as in 2099-01-01T00:00:00+0000, and needs 25 bytes with its
    // terminator. strftime leaves the buffer unspecified if it does not fit.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S+0000", &fields);
    return text;
}

TEST_F(Admin, WhatItInstallsIsWhatItsOwnListSaysNotTheRequest) {
    const std::string fresh = "abc";
    service.putFile("ondix_win/target.bin", fresh);
    service.putFile("ondix_win/tessdata/target.bin", fresh);
    // Taken from the served copy, so the putFile above must come first.
    const std::string freshDigest = *FileSha256Hex(service.filesFolder() + "/ondix_win/target.bin");
    struct Case {
        const char* name;
        std::string entry;         // the list's entry of the target
        bool language;             // the entry is a language file of tessdata/langs.json
        std::string requestExtra;  // fields the request adds of its own
        std::string last;          // its last answer
        bool installed;
        // 0 means no fixed time to compare with: either the file must keep kOldTime, or its time
        // was derived from the clock.
        std::time_t time;          // the installed file's time
    };
    // Well formed, 64 hex digits, but not the digest of "abc", so it is the comparison that fails
    // and not the parsing.
    const std::string otherDigest = ", \"sha256\": \"" + std::string(64, 'a') + "\"";
    // The first two cases mirror each other. Wrong values in the request do no harm when the list
    // is right, and the right digest in the request does not help when the list's is wrong. The
    // two dated entries mark the limits: three hours ahead of the clock is accepted, 2099 is
    // refused.
    const Case cases[] = {
        {"a size, digest and time of the request's own are not read", Item("", "target.bin", 3), false,
         R"(,"size":5,"sha256":")" + std::string(64, '0') + R"(","mdt":"2099-01-01T00:00:00+0000")", "placed installed",
         true, kMdtSeconds},
        {"the list's digest holds, not the request's", Item("", "target.bin", 3, otherDigest), false,
         R"(,"sha256":")" + freshDigest + R"(")", "placed failed", false, 0},
        {"an entry dated 2099", Item("", "target.bin", 3, "", "2099-01-01T00:00:00+0000"), false, "", "refused", false,
         0},
        {"an entry a few hours ahead of the clock", Item("", "target.bin", 3, "", MdtFromNow(3 * 3600)), false, "",
         "placed installed", true, 0},
        {"a language file with a wrong digest", Item("/tessdata", "target.bin", 3, otherDigest), true, "",
         "placed failed", false, 0},
        {"a file the list does not name", Item("", "unlisted.bin", 3), false, "", "refused", false, 0},
    };
    testsupport::makeDirs(prog + "/tessdata");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = c.language ? prog + "/tessdata" : prog;
        if (c.language) {
            // For a language file the entry stands in langs.json in the program folder, nested in
            // the "file" array of its language. The service's manifest is left empty, so the entry
            // can only have come from langs.json.
            writeFile(prog + "/tessdata/langs.json",
                      R"({"items": [{"name": "Target", "code": "tgt", "file": [)" + c.entry + "]}]}");
            ServiceManifest({});
        } else {
            ServiceManifest({c.entry});
        }
        // Content and time are both reset for every case, so a file rewritten with the same bytes
        // would still show by its time.
        writeFile(folder + "/target.bin", "the old file");
        testsupport::setModified(folder + "/target.bin", kOldTime);
        const int before = FileRequests(service, c.language ? "ondix_win/tessdata/target.bin" : "ondix_win/target.bin");
        std::string line = EncodeInstallRequest(
            Request(c.language ? "/tessdata" : "", "target.bin",
                    c.language ? InstallRequest::List::Languages : InstallRequest::List::Items));
        // Puts the extra fields before the closing brace of the request and keeps the line's
        // newline after it. Each extra begins with its own comma, so {"a":1} becomes
        // {"a":1,"size":5}; an empty one changes nothing.
        line.insert(line.rfind('}'), c.requestExtra);
        auto admin = Start();
        ASSERT_TRUE(admin);
        ASSERT_TRUE(admin->write(line));
        const auto answers = AnswersUpTo(*admin, c.last == "refused" ? InstallAnswer::Kind::Refused
                                                                     : InstallAnswer::Kind::Placed);
        ASSERT_FALSE(answers.empty());
        EXPECT_EQ(answers.back(), c.last);
        EXPECT_TRUE(admin->wait().exitedWith(1));
        EXPECT_EQ(readFile(folder + "/target.bin"), c.installed ? fresh : "the old file");
        if (c.time) { EXPECT_EQ(testsupport::modifiedAt(folder + "/target.bin"), c.time); }
        if (!c.installed) { EXPECT_EQ(testsupport::modifiedAt(folder + "/target.bin"), kOldTime); }
        EXPECT_FALSE(testsupport::fileExists(folder + "/" + InstallTemporaryName("target.bin")));
        if (c.last == "refused") {
            service.waitForRequests(service.log().size());
            // The refused cases are not language files, so this path is the one counted into
            // before.
            EXPECT_EQ(FileRequests(service, "ondix_win/target.bin"), before) << "nothing fetched for a refused entry";
        }
    }
}

TEST_F(Admin, AnEndlessInputIsCutOffAndItsMemoryStaysSmall) {
    // 16 million short lines: the task takes a bounded number of requests, a few at a time.
    testsupport::TempDir work("ondix-admin-peak");
    const std::string peak = work / "peak-kilobytes";
    // The shell returns the status of the pipeline's last command, and time passes on that of the
    // program, so exitCode is the task's own even if head or tr is cut off by the closed pipe.
    // With %M, GNU time reports the peak resident memory in kilobytes.
    const auto run = testsupport::runProcess(
        {"/bin/sh", "-c",
         "head -c 16000000 /dev/zero | tr '\\000' '\\n' | /usr/bin/time -f %M -o '" + peak + "' '" + program +
             "' install >/dev/null"},
        std::chrono::seconds(120));
    EXPECT_EQ(run.exitCode, 1) << run.output;
    // The last line of the report (a line about the exit status may come before it).
    std::string report = readFile(peak);
    while (!report.empty() && report.back() == '\n') report.pop_back();
    // For a one-line report rfind gives npos, and npos + 1 wraps to 0, so the whole text is read.
    // atol returns 0 for text that is no number, which the next check catches.
    const long kilobytes = std::atol(report.substr(report.rfind('\n') + 1).c_str());
    EXPECT_GT(kilobytes, 0);
    EXPECT_LT(kilobytes, 96 * 1024) << "the input was queued, not read a few lines at a time";
}

TEST_F(Admin, AKilledSettingsCopyLeavesNoTemporaryFileAfterTheNextRun) {
    // As large as a copy may be before the settings test sees it refused, which gives the kill
    // more time to land in the middle of the write.
    const std::string copy(4 << 20, 'k');
    auto processes = platform::makeSystemProcesses();
    // The moment of the kill is left to chance, so it is tried five times; a run may also finish
    // first, and its exit status is therefore not checked.
    for (int attempt = 0; attempt < 5; ++attempt) {
        auto admin = Start({"copy-settings", "644"});
        ASSERT_TRUE(admin);
        admin->write(copy);
        // The task gets its whole input and the end of it, so it can go on to write the file
        // before it is killed.
        admin->closeInput();
        // Killed at some step of its write.
        for (const auto& process : processes->list())
            if (process.imagePath == program) processes->terminate(process.id);
        admin->wait();
    }
    // And what a copy killed between its write and its rename leaves.
    writeFile(prog + "/Ondix.ini.ondix.tmp", "left behind");
    auto admin = Start({"copy-settings", "640"});
    ASSERT_TRUE(admin);
    admin->write("a=1\r\n");
    EXPECT_TRUE(admin->wait().exitedWith(1));
    EXPECT_EQ(readFile(prog + "/Ondix.ini"), "a=1\r\n");
    // Goes through the whole folder rather than testing one name, so that a temporary file under
    // another name is found too, as long as it ends in .tmp.
    for (const auto& entry : std::filesystem::directory_iterator(prog))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

}  // namespace

namespace {

TEST_F(Admin, AFileOfTheUsersBesideATargetIsLeftAlone) {
    // Files named like a temporary file, beside an entry the service does not have and beside one
    // the list does not name.
    ServiceManifest({Item("", "notes", 5)});
    // "notes" is listed but not served and "other" is not listed, so the two requests end at
    // different steps, a 404 head and a refusal. Neither way out may clean up a .tmp file that the
    // task did not make itself.
    writeFile(prog + "/notes.tmp", "the user's notes");
    writeFile(prog + "/other.tmp", "more notes");
    auto admin = Start();
    ASSERT_TRUE(admin);
    ASSERT_TRUE(admin->write(EncodeInstallRequest(Request("", "notes"))));
    const auto answers = AnswersUpTo(*admin, InstallAnswer::Kind::Head);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].rfind("head 404 ", 0), 0u) << answers[0];
    ASSERT_TRUE(admin->write(EncodeInstallRequest(Request("", "other"))));
    EXPECT_EQ(AnswersUpTo(*admin, InstallAnswer::Kind::Refused), std::vector<std::string>{"refused"});
    EXPECT_TRUE(admin->wait().exitedWith(1));
    EXPECT_EQ(readFile(prog + "/notes.tmp"), "the user's notes");
    EXPECT_EQ(readFile(prog + "/other.tmp"), "more notes");
}

}  // namespace

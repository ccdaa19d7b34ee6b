#include "platform/core/processes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fake/fake_processes.h"
#include "test_support.h"

using namespace platform;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::readFile;
using testsupport::waitFor;
using testsupport::writeFile;

namespace {

std::string writeScript(const TempDir& dir, const std::string& name, const std::string& body) {
    std::string path = dir / name;
    writeFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
}

std::string selfExe() {
    char buffer[4096];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer));
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The arguments a script received, one per NUL-terminated entry.
std::vector<std::string> splitNul(const std::string& bytes) {
    std::vector<std::string> out;
    std::string::size_type start = 0, end;
    while ((end = bytes.find('\0', start)) != std::string::npos) {
        out.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace

class SystemProcessesTest : public ::testing::Test {
protected:
    std::shared_ptr<Processes> procs = makeSystemProcesses();
    TempDir dir;
};

TEST_F(SystemProcessesTest, StartAndWaitReportsTheExitCodeOrWhyThereIsNone) {
    auto r = procs->startAndWait("/bin/sh", {"-c", "exit 3"}, false);
    EXPECT_EQ(r.status, RunResult::Status::Exited);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(procs->startAndWait("/bin/true", {}, false).exitedWith(0));
    EXPECT_EQ(procs->startAndWait("/bin/sh", {"-c", "kill -9 $$"}, false).status,
              RunResult::Status::NoExitCode);
    EXPECT_EQ(procs->startAndWait(dir / "missing", {}, false).status,
              RunResult::Status::StartFailed);
    EXPECT_EQ(procs->start(dir / "missing", {}, false), 0);
}

TEST_F(SystemProcessesTest, ArgumentsArriveUnchanged) {
    std::string out = dir / "args.bin";
    std::string script = writeScript(dir, "echo-args", "printf '%s\\0' \"$@\" > \"$ARGS_OUT\"\n");
    ScopedEnv env("ARGS_OUT", out);
    const std::vector<std::string> args = {
        "two words", "it's", "\"quoted\"", "$HOME", "`id`", "; rm -rf /tmp/x", "", "*",
        "back\\slash", "new\nline", "--option=value", "ünïcødé 한국어"};
    ASSERT_TRUE(procs->startAndWait(script, args, false).exitedWith(0));
    EXPECT_EQ(splitNul(readFile(out)), args);

    // The same for a start that is not waited for.
    std::remove(out.c_str());
    ASSERT_NE(procs->start(script, args, true), 0);
    ASSERT_TRUE(waitFor([&] { return splitNul(readFile(out)).size() == args.size(); }));
    EXPECT_EQ(splitNul(readFile(out)), args);
}

TEST_F(SystemProcessesTest, ListFindsThisProcessWithItsPathAndUser) {
    ProcessId me = procs->currentProcessId();
    EXPECT_EQ(me, ::getpid());
    EXPECT_EQ(procs->currentUserId(), ::getuid());
    EXPECT_EQ(procs->executablePath(), selfExe());
    auto list = procs->list();
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(),
                               [](const auto& a, const auto& b) { return a.id < b.id; }));
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.id == me; });
    ASSERT_NE(it, list.end());
    EXPECT_EQ(it->imagePath, selfExe());
    EXPECT_EQ(it->user, ::getuid());
    EXPECT_TRUE(procs->exists(me));
}

TEST_F(SystemProcessesTest, TerminateEndsAStartedChildWhichThenNoLongerExists) {
    ProcessId child = procs->start("/bin/sleep", {"30"}, false);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(procs->exists(child));
    ASSERT_TRUE(waitFor([&] {
        auto list = procs->list();
        return std::any_of(list.begin(), list.end(), [&](const auto& p) {
            return p.id == child && baseName(p.imagePath) == "sleep";
        });
    }));
    EXPECT_TRUE(procs->terminate(child));
    // Our own child must not linger as a zombie: callers wait for exists() to turn false.
    EXPECT_TRUE(waitFor([&] { return !procs->exists(child); }));
    auto list = procs->list();
    EXPECT_TRUE(std::none_of(list.begin(), list.end(), [&](const auto& p) { return p.id == child; }));
    EXPECT_FALSE(procs->exists(0));
    EXPECT_FALSE(procs->terminate(0));
}

TEST_F(SystemProcessesTest, ImagePathOfAReplacedExecutableIsTheOriginalPath) {
    // A program whose file was replaced after it started (as an update does) is still found under
    // its path.
    std::string copy = dir / "OndixUpdate";
    ASSERT_TRUE(procs->startAndWait("/bin/cp", {"/bin/sleep", copy}, false).exitedWith(0));
    ProcessId child = procs->start(copy, {"30"}, false);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(waitFor([&] {
        auto list = procs->list();
        return std::any_of(list.begin(), list.end(),
                           [&](const auto& p) { return p.id == child && p.imagePath == copy; });
    }));
    std::remove(copy.c_str());
    auto list = procs->list();
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.id == child; });
    ASSERT_NE(it, list.end());
    EXPECT_EQ(it->imagePath, copy);
    procs->terminate(child);
}

TEST_F(SystemProcessesTest, ElevationGoesThroughTheHelperAndReportsItsRefusal) {
    std::string seen = dir / "helper-args.bin";
    std::string passing = writeScript(dir, "helper-ok",
                                      "printf '%s\\0' \"$@\" > \"" + seen + "\"\nexec \"$@\"\n");
    std::string refusing = writeScript(dir, "helper-no", "exit 126\n");
    std::string failing = writeScript(dir, "helper-err", "exit 127\n");
    ScopedEnv display("DISPLAY", std::string(":77"));
    ScopedEnv dataHome("XDG_DATA_HOME", dir / "data");

    auto elevated = makeSystemProcesses(ElevationSettings{passing, true});
    auto r = elevated->startAndWait("/bin/sh", {"-c", "echo \"$DISPLAY $XDG_DATA_HOME\" > \"$0\"; exit 1",
                                                dir / "env.txt"},
                                    true);
    EXPECT_TRUE(r.exitedWith(1));
    auto argv = splitNul(readFile(seen));
    ASSERT_GE(argv.size(), 5u);
    EXPECT_EQ(argv[0], "/usr/bin/env");
    EXPECT_NE(std::find(argv.begin(), argv.end(), "DISPLAY=:77"), argv.end());
    EXPECT_EQ(std::vector<std::string>(argv.end() - 4, argv.end()),
              (std::vector<std::string>{"/bin/sh", "-c",
                                        "echo \"$DISPLAY $XDG_DATA_HOME\" > \"$0\"; exit 1",
                                        dir / "env.txt"}));
    EXPECT_EQ(readFile(dir / "env.txt"), ":77 " + dir / "data" + "\n");

    struct Case {
        std::string helper;
        std::string program;
        RunResult::Status expected;
    } cases[] = {
        {refusing, "/bin/true", RunResult::Status::ElevationFailed},
        {failing, "/bin/true", RunResult::Status::ElevationFailed},
        {dir / "no-helper", "/bin/true", RunResult::Status::ElevationFailed},
        {passing, dir / "missing", RunResult::Status::StartFailed},
        {passing, dir / "a=b", RunResult::Status::StartFailed},
    };
    writeScript(dir, "a=b", "exit 0\n");
    for (const auto& c : cases) {
        auto p = makeSystemProcesses(ElevationSettings{c.helper, true});
        EXPECT_EQ(p->startAndWait(c.program, {}, true).status, c.expected)
            << c.helper << " " << c.program;
    }
}

TEST_F(SystemProcessesTest, ElevatedStartAsRootIsAPlainStart) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    auto p = makeSystemProcesses(ElevationSettings{writeScript(dir, "helper-no", "exit 126\n")});
    EXPECT_TRUE(p->startAndWait("/bin/sh", {"-c", "exit 4"}, true).exitedWith(4));
}

TEST_F(SystemProcessesTest, OpenWithDefaultHandlerUsesXdgOpen) {
    std::string bin = dir / "bin";
    testsupport::makeDirs(bin);
    std::string seen = dir / "opened.txt";
    writeScript(dir, "bin/xdg-open",
                "printf '%s' \"$1\" > \"" + seen + "\"\n[ \"$1\" = missing ] && exit 2\nexit 0\n");
    {
        ScopedEnv path("PATH", bin + ":/usr/bin:/bin");
        EXPECT_TRUE(procs->openWithDefaultHandler("/tmp/a file; with $(stuff)"));
        EXPECT_EQ(readFile(seen), "/tmp/a file; with $(stuff)");
        EXPECT_FALSE(procs->openWithDefaultHandler("missing"));
    }
    {
        ScopedEnv path("PATH", dir / "empty");
        EXPECT_FALSE(procs->openWithDefaultHandler("/tmp/x"));
    }
}

TEST(FakeProcessesTest, ScriptedTableRunsAndRecords) {
    FakeProcesses fake;
    fake.addProcess({10, "/opt/Ondix/OndixUpdate", 1000});
    fake.addProcess({11, "/opt/Ondix/OndixUpdate", 1000});
    fake.setLingerChecks(10, 2);
    EXPECT_TRUE(fake.terminate(10));
    EXPECT_TRUE(fake.exists(10));
    EXPECT_TRUE(fake.exists(10));
    EXPECT_FALSE(fake.exists(10));
    EXPECT_TRUE(fake.exists(11));
    fake.setTerminateRefused(11, true);
    EXPECT_FALSE(fake.terminate(11));
    EXPECT_EQ(fake.terminated(), std::vector<ProcessId>{10});

    fake.scriptRun("/opt/Ondix/Ondix", {RunResult::Status::ElevationFailed, -1});
    EXPECT_EQ(fake.startAndWait("/opt/Ondix/Ondix", {"--logon-true"}, true).status,
              RunResult::Status::ElevationFailed);
    EXPECT_TRUE(fake.startAndWait("/other", {}, false).exitedWith(0));
    ProcessId started = fake.start("/opt/Ondix/OndixUpdate", {"--update"}, false);
    EXPECT_TRUE(fake.exists(started));
    auto starts = fake.starts();
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_TRUE(starts[0].elevated);
    EXPECT_EQ(starts[0].args, std::vector<std::string>{"--logon-true"});
    EXPECT_FALSE(starts[2].waited);
    EXPECT_EQ(starts[2].id, started);

    fake.setOpenResult(false);
    EXPECT_FALSE(fake.openWithDefaultHandler("https://example.invalid/"));
    EXPECT_EQ(fake.opened(), std::vector<std::string>{"https://example.invalid/"});
}

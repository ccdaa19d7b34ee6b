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

// `name` may hold a subfolder, as in "bin/xdg-open", but that folder must exist already. The mode
// is set because the back end executes the file itself.
std::string writeScript(const TempDir& dir, const std::string& name, const std::string& body) {
    std::string path = dir / name;
    writeFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
}

std::string selfExe() {
    char buffer[4096];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer));
    // readlink adds no terminating NUL, so the length has to come from its result; a failure gives
    // an empty string.
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string comes back.
std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The arguments a script received, one per NUL-terminated entry.
std::vector<std::string> splitNul(const std::string& bytes) {
    std::vector<std::string> out;
    std::string::size_type start = 0, end;
    // An entry counts only once its NUL is there: "a\0\0b" gives "a" and "", and the unfinished
    // "b" is left out. Empty arguments therefore survive, and a half-written file shows too few
    // entries.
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
    // The shell kills itself with a signal, so it did start but has no exit code to report.
    EXPECT_EQ(procs->startAndWait("/bin/sh", {"-c", "kill -9 $$"}, false).status,
              RunResult::Status::NoExitCode);
    EXPECT_EQ(procs->startAndWait(dir / "missing", {}, false).status,
              RunResult::Status::StartFailed);
    EXPECT_EQ(procs->start(dir / "missing", {}, false), 0);
}

TEST_F(SystemProcessesTest, ArgumentsArriveUnchanged) {
    std::string out = dir / "args.bin";
    // The shell receives \0 inside single quotes and printf turns it into a NUL, the one byte an
    // argument cannot contain. Newlines and spaces in arguments thus cannot be mistaken for
    // separators.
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
    // The earlier output was removed, so only this run can reach the count. Polling for the full
    // count matters because the file exists before all of it is written.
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
    // Until the child has executed its program it can still appear under the image of the process
    // that started it. Only the base name is compared, as /bin may be a link to another folder.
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
    // 0 is what a failed start returns. It must be refused here, since kill() takes 0 to mean the
    // caller's whole process group.
    EXPECT_FALSE(procs->exists(0));
    EXPECT_FALSE(procs->terminate(0));
}

TEST_F(SystemProcessesTest, ImagePathOfAReplacedExecutableIsTheOriginalPath) {
    // A program whose file was replaced after it started (as an update does) is still found under
    // its path.
    std::string copy = dir / "OndixUpdate";
    // A private copy of sleep can be deleted while it runs, which the system's own cannot.
    ASSERT_TRUE(procs->startAndWait("/bin/cp", {"/bin/sleep", copy}, false).exitedWith(0));
    ProcessId child = procs->start(copy, {"30"}, false);
    ASSERT_GT(child, 0);
    // The file may go only after the child has executed it; removed earlier, there would be
    // nothing left to start.
    ASSERT_TRUE(waitFor([&] {
        auto list = procs->list();
        return std::any_of(list.begin(), list.end(),
                           [&](const auto& p) { return p.id == child && p.imagePath == copy; });
    }));
    // Linux now adds " (deleted)" to the target of the child's /proc exe link, yet the path
    // reported must stay the plain one.
    std::remove(copy.c_str());
    auto list = procs->list();
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.id == child; });
    ASSERT_NE(it, list.end());
    EXPECT_EQ(it->imagePath, copy);
    procs->terminate(child);
}

TEST_F(SystemProcessesTest, ElevationStartsTheProgramItselfThroughTheHelperAndReportsItsRefusal) {
    std::string seen = dir / "helper-args.bin";
    // The script records its arguments and then becomes the program through exec, so the program's
    // exit code is also the helper's.
    std::string passing = writeScript(dir, "helper-ok",
                                      "printf '%s\\0' \"$@\" > \"" + seen + "\"\nexec \"$@\"\n");
    std::string refusing = writeScript(dir, "helper-no", "exit 126\n");
    std::string failing = writeScript(dir, "helper-err", "exit 127\n");
    // A display is set so that handing it on would show up as an extra entry in the recorded
    // arguments.
    ScopedEnv display("DISPLAY", std::string(":77"));

    // The helper gets the program and its arguments, nothing else: no variable of ours is handed on.
    auto elevated = makeSystemProcesses(ElevationSettings{passing, true});
    EXPECT_FALSE(elevated->elevated());
    auto r = elevated->startAndWait("/bin/sh", {"-c", "exit 1", "a=b"}, true);
    // Exit code 1 is the program's own result and is passed on, unlike the 126 and 127 below,
    // which count as failed elevation.
    EXPECT_TRUE(r.exitedWith(1));
    EXPECT_EQ(splitNul(readFile(seen)), (std::vector<std::string>{"/bin/sh", "-c", "exit 1", "a=b"}));

    // The last two rows use the helper that grants everything, so their StartFailed can only come
    // from the program's path: one names no file, the other is not a whole path.
    struct Case {
        std::string helper;
        std::string program;
        RunResult::Status expected;
    } cases[] = {
        {refusing, "/bin/true", RunResult::Status::ElevationFailed},
        {failing, "/bin/true", RunResult::Status::ElevationFailed},
        {dir / "no-helper", "/bin/true", RunResult::Status::ElevationFailed},
        {passing, dir / "missing", RunResult::Status::StartFailed},
        {passing, "true", RunResult::Status::StartFailed},  // the helper shows a whole path
    };
    for (const auto& c : cases) {
        auto p = makeSystemProcesses(ElevationSettings{c.helper, true});
        EXPECT_EQ(p->startAndWait(c.program, {}, true).status, c.expected)
            << c.helper << " " << c.program;
    }
    // The same for a start with pipes: a refusal shows in its end.
    auto refused = makeSystemProcesses(ElevationSettings{refusing, true})->startWithPipes("/bin/cat", {}, true);
    ASSERT_TRUE(refused);
    // The helper itself did start, so there is a child to hold and the refusal is known only from
    // its exit code. With no helper to run, as in the next check, there is no child at all.
    EXPECT_EQ(refused->wait().status, RunResult::Status::ElevationFailed);
    EXPECT_FALSE(makeSystemProcesses(ElevationSettings{dir / "no-helper", true})->startWithPipes("/bin/cat", {}, true));
}

TEST_F(SystemProcessesTest, PipedProgramReadsOurLinesAndAnswersWithLinesOfItsOwn) {
    // Echoes each line with a prefix, then says which descriptors it has and ends with 3.
    std::string echo = writeScript(dir, "echo", "while read -r line; do echo \"got $line\"; done\n"
                                                "ls /proc/$$/fd | sort -n | tr '\\n' ' '; echo\nexit 3\n");
    auto child = procs->startWithPipes(echo, {}, false);
    ASSERT_TRUE(child);
    std::string line;
    // Nothing has been written yet, so the script is still waiting for input. A timeout must leave
    // the child usable, as the reads that follow show.
    EXPECT_EQ(child->readLine(line, std::chrono::milliseconds(50), 100), ChildProcess::ReadStatus::TimedOut);
    ASSERT_TRUE(child->write("one\ntwo\n"));
    ASSERT_EQ(child->readLine(line, std::chrono::seconds(10), 100), ChildProcess::ReadStatus::Line);
    EXPECT_EQ(line, "got one");
    ASSERT_EQ(child->readLine(line, std::chrono::seconds(10), 100), ChildProcess::ReadStatus::Line);
    EXPECT_EQ(line, "got two");
    // End of input is what ends the script's read loop; without it the descriptor line and the
    // exit would never come.
    child->closeInput();
    ASSERT_EQ(child->readLine(line, std::chrono::seconds(10), 100), ChildProcess::ReadStatus::Line);
    EXPECT_EQ(line.substr(0, 6), "0 1 2 ") << "only its standard descriptors (and the one ls reads): " << line;
    EXPECT_EQ(child->readLine(line, std::chrono::seconds(10), 100), ChildProcess::ReadStatus::Ended);
    EXPECT_TRUE(child->wait().exitedWith(3));

    // A line longer than asked for ends the reading; writing to a program that ended fails quietly.
    auto talker = procs->startWithPipes(writeScript(dir, "talker", "head -c 500 /dev/zero | tr '\\0' a; echo\n"), {},
                                        false);
    ASSERT_TRUE(talker);
    // 500 characters against a limit of 100: the result is Ended, with no shortened line handed
    // out.
    EXPECT_EQ(talker->readLine(line, std::chrono::seconds(10), 100), ChildProcess::ReadStatus::Ended);
    talker->wait();
    EXPECT_FALSE(talker->write("late\n"));
    auto quitter = procs->startWithPipes("/bin/true", {}, false);
    ASSERT_TRUE(quitter);
    quitter->readLine(line, std::chrono::seconds(10), 100);
    // A write can succeed while the pipe still has a reader, so it is repeated until the program's
    // end makes it fail.
    EXPECT_TRUE(waitFor([&] { return !quitter->write(std::string(1 << 16, 'x')); }));
}

TEST_F(SystemProcessesTest, ElevatedStartAsRootIsAPlainStart) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    // This helper would exit with 126, so getting 4 and 5 back proves that root's starts never
    // went through it.
    auto p = makeSystemProcesses(ElevationSettings{writeScript(dir, "helper-no", "exit 126\n")});
    EXPECT_TRUE(p->elevated());
    EXPECT_TRUE(p->startAndWait("/bin/sh", {"-c", "exit 4"}, true).exitedWith(4));
    auto child = p->startWithPipes("/bin/sh", {"-c", "exit 5"}, true);
    ASSERT_TRUE(child);
    EXPECT_TRUE(child->wait().exitedWith(5));
}

TEST_F(SystemProcessesTest, WritingAFolderNeedsElevationOnlyWhereWeMayNot) {
    setProcesses(makeSystemProcesses(ElevationSettings{"/usr/bin/pkexec", true}));  // as an ordinary user would
    testsupport::makeDirs(dir / "ours");
    testsupport::makeDirs(dir / "closed");
    ::chmod((dir / "closed").c_str(), 0555);
    EXPECT_FALSE(needsElevationToWrite(dir / "ours"));
    // Root may write anywhere; an ordinary user not into a folder closed to it, nor a missing one.
    EXPECT_EQ(needsElevationToWrite(dir / "closed"), ::geteuid() != 0);
    // A missing folder cannot be tried for writing, so the answer follows the settings: true for
    // the simulated ordinary user, and with the simulation off, whatever the real user is.
    EXPECT_EQ(needsElevationToWrite(dir / "missing"), true);
    setProcesses(makeSystemProcesses(ElevationSettings{"/usr/bin/pkexec", false}));
    EXPECT_EQ(needsElevationToWrite(dir / "missing"), ::geteuid() != 0);
    // The back end is shared by the whole test process, so the default is put back.
    setProcesses(nullptr);
}

TEST(ElevationHelper, IsPkexecUnlessATestNamesAnother) {
    {
        // Cleared first, so that a value from the surrounding environment cannot decide the
        // result.
        ScopedEnv none("ONDIX_TEST_ELEVATION_HELPER", std::nullopt);
        EXPECT_EQ(defaultElevationSettings().helper, "/usr/bin/pkexec");
    }
    ScopedEnv helper("ONDIX_TEST_ELEVATION_HELPER", std::string("/opt/test/helper"));
    EXPECT_EQ(defaultElevationSettings().helper, "/opt/test/helper");
}

TEST_F(SystemProcessesTest, OpenWithDefaultHandlerUsesXdgOpen) {
    std::string bin = dir / "bin";
    testsupport::makeDirs(bin);
    std::string seen = dir / "opened.txt";
    // Placed first in PATH, this script is found before a real xdg-open. Its exit code decides the
    // result: "missing" ends with 2 and counts as a failure.
    writeScript(dir, "bin/xdg-open",
                "printf '%s' \"$1\" > \"" + seen + "\"\n[ \"$1\" = missing ] && exit 2\nexit 0\n");
    {
        ScopedEnv path("PATH", bin + ":/usr/bin:/bin");
        // The space, semicolon and $( ) arrive as one untouched argument, which would fail if the
        // target passed through a shell.
        EXPECT_TRUE(procs->openWithDefaultHandler("/tmp/a file; with $(stuff)"));
        EXPECT_EQ(readFile(seen), "/tmp/a file; with $(stuff)");
        EXPECT_FALSE(procs->openWithDefaultHandler("missing"));
    }
    {
        // That folder was never created, so the lookup finds no xdg-open to run.
        ScopedEnv path("PATH", dir / "empty");
        EXPECT_FALSE(procs->openWithDefaultHandler("/tmp/x"));
    }
}

TEST(FakeProcessesTest, ScriptedTableRunsAndRecords) {
    FakeProcesses fake;
    fake.addProcess({10, "/opt/Ondix/OndixUpdate", 1000});
    fake.addProcess({11, "/opt/Ondix/OndixUpdate", 1000});
    // After the accepted terminate, process 10 survives two exists() checks and is gone at the
    // third, which lets callers' waiting loops be tested without real delays.
    fake.setLingerChecks(10, 2);
    EXPECT_TRUE(fake.terminate(10));
    EXPECT_TRUE(fake.exists(10));
    EXPECT_TRUE(fake.exists(10));
    EXPECT_FALSE(fake.exists(10));
    EXPECT_TRUE(fake.exists(11));
    fake.setTerminateRefused(11, true);
    EXPECT_FALSE(fake.terminate(11));
    // The refused attempt on 11 is not recorded, only the one that succeeded.
    EXPECT_EQ(fake.terminated(), std::vector<ProcessId>{10});

    fake.scriptRun("/opt/Ondix/Ondix", {RunResult::Status::ElevationFailed, -1});
    EXPECT_EQ(fake.startAndWait("/opt/Ondix/Ondix", {"--logon-true"}, true).status,
              RunResult::Status::ElevationFailed);
    // A program without a scripted result exits with 0.
    EXPECT_TRUE(fake.startAndWait("/other", {}, false).exitedWith(0));
    ProcessId started = fake.start("/opt/Ondix/OndixUpdate", {"--update"}, false);
    EXPECT_TRUE(fake.exists(started));
    auto starts = fake.starts();
    // The start whose elevation failed is recorded as well, so the indexes follow the calls: 0 the
    // scripted failure, 1 "/other", 2 the start not waited for.
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_TRUE(starts[0].elevated);
    EXPECT_EQ(starts[0].args, std::vector<std::string>{"--logon-true"});
    EXPECT_FALSE(starts[2].waited);
    EXPECT_EQ(starts[2].id, started);

    fake.setOpenResult(false);
    EXPECT_FALSE(fake.openWithDefaultHandler("https://example.invalid/"));
    // The target is recorded even though the open was told to fail.
    EXPECT_EQ(fake.opened(), std::vector<std::string>{"https://example.invalid/"});
}

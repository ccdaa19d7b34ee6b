// The guard every test runs under: no process the test starts outlives it, whether the test ends on
// its own, the guard is killed as ctest kills a test that ran out of time (SIGKILL to the guard
// alone) or a signal asks it to end; and it ends as the test did. What the test and the services
// its session bus starts write stays in a sandbox that goes with the test.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "test_support.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

std::string guardPath() { return std::getenv("ONDIX_PROCESS_GUARD"); }

pid_t spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return 0;
    return pid;
}

// Whether a process is there and not a zombie.
bool running(pid_t pid) {
    const std::string stat = testsupport::readFile("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty()) return false;
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

pid_t pidIn(const std::string& file) {
    std::string text;
    testsupport::waitFor([&] {
        text = testsupport::readFile(file);
        return !text.empty() && text.back() == '\n';
    }, 60s);
    return static_cast<pid_t>(std::atol(text.c_str()));
}

int waitStatus(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// A test that starts a long sleeper through runProcess (its own process group) and waits for it,
// killed as ctest kills it: the sleeper goes too. Directly, and on a virtual display in a D-Bus
// session as the gui and e2e tests run.
TEST(ProcessGuard, KilledGuardTakesTheTestsProcessesWithIt) {
    const std::string display = std::string(std::getenv("ONDIX_SOURCE_DIR")) + "/scripts/with-display.sh";
    for (const bool onDisplay : {false, true}) {
        SCOPED_TRACE(onDisplay ? "on a display" : "directly");
        testsupport::TempDir dir;
        std::vector<std::string> argv{guardPath()};
        if (onDisplay) argv.push_back(display);
        argv.insert(argv.end(), {::program_invocation_name, "--start-sleeper", dir / "sleeper"});
        const pid_t guard = spawn(argv);
        ASSERT_GT(guard, 0);
        const pid_t sleeper = pidIn(dir / "sleeper");
        ASSERT_GT(sleeper, 0) << "the sleeper did not start";
        ASSERT_TRUE(running(sleeper));
        ::kill(guard, SIGKILL);
        EXPECT_TRUE(WIFSIGNALED(waitStatus(guard)));
        // The grace period for SIGTERM, then SIGKILL: bounded well beyond it.
        EXPECT_TRUE(testsupport::waitFor([&] { return !running(sleeper); }, 30s)) << "the sleeper outlived its test";
    }
}

// A test that leaves a process behind in a session of its own, one that ignores SIGTERM: it is
// ended before the guard ends, and the guard ends with the test's exit code.
TEST(ProcessGuard, WhatATestLeavesEndsWithIt) {
    testsupport::TempDir dir;
    const pid_t guard = spawn({guardPath(), "/bin/sh", "-c",
                               "(trap '' TERM; exec setsid sleep 300) & echo $! > " + (dir / "left") + "; exit 3"});
    ASSERT_GT(guard, 0);
    const int status = waitStatus(guard);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    const pid_t left = pidIn(dir / "left");
    ASSERT_GT(left, 0);
    EXPECT_FALSE(running(left)) << "a process the test left runs on";
}

// The guard ends as the test did, so that ctest reports a crash as a crash.
TEST(ProcessGuard, EndsAsTheTestDid) {
    struct Case {
        std::string script;
        bool signaled;
        int code;
    };
    for (const Case& c : std::vector<Case>{{"exit 0", false, 0},
                                           {"exit 1", false, 1},
                                           {"exit 134", false, 134},
                                           {"kill -SEGV $$", true, SIGSEGV},
                                           {"kill -ABRT $$", true, SIGABRT}}) {
        SCOPED_TRACE(c.script);
        const pid_t guard = spawn({guardPath(), "/bin/sh", "-c", "ulimit -c 0; " + c.script});
        ASSERT_GT(guard, 0);
        const int status = waitStatus(guard);
        ASSERT_EQ(WIFSIGNALED(status), c.signaled);
        EXPECT_EQ(c.signaled ? WTERMSIG(status) : WEXITSTATUS(status), c.code);
    }
    const pid_t missing = spawn({guardPath(), "/nonexistent/program"});
    const int status = waitStatus(missing);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 127);
}

// SIGTERM or SIGINT to the guard (ctest interrupted): the test's processes end, then the guard by
// that signal.
TEST(ProcessGuard, AskedToEndEndsTheTestFirst) {
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        testsupport::TempDir dir;
        const pid_t guard =
            spawn({guardPath(), ::program_invocation_name, "--start-sleeper", dir / "sleeper"});
        ASSERT_GT(guard, 0);
        const pid_t sleeper = pidIn(dir / "sleeper");
        ASSERT_GT(sleeper, 0);
        ::kill(guard, sig);
        const int status = waitStatus(guard);
        EXPECT_FALSE(running(sleeper));
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), sig);
    }
}

// The variables NAME=value of a file of `env` output.
std::map<std::string, std::string> variablesIn(const std::string& file) {
    std::map<std::string, std::string> found;
    std::istringstream lines(testsupport::readFile(file));
    for (std::string line; std::getline(lines, line);)
        if (const std::size_t eq = line.find('='); eq != std::string::npos) found[line.substr(0, eq)] = line.substr(eq + 1);
    return found;
}

bool mountedInside(const std::string& folder) {
    return testsupport::readFile("/proc/self/mountinfo").find(" " + folder + "/") != std::string::npos;
}

// The test's home, XDG folders and temporary folder lie in one sandbox folder, which is gone with
// everything in it once the test ended: files, a folder the test made read-only, and a file system
// mounted inside and left mounted (as a killed FUSE service leaves its mount). XDG_CACHE_HOME the
// suite gives (the build's cache) is kept.
TEST(ProcessGuard, TheTestWritesInASandboxThatGoesWithIt) {
    struct Case {
        const char* name;
        std::string script;
        bool needsRoot;
    };
    const std::string writeAll =
        "for d in \"$HOME\" \"$XDG_CONFIG_HOME\" \"$XDG_DATA_HOME\" \"$XDG_STATE_HOME\" \"$XDG_RUNTIME_DIR\" "
        "\"$TMPDIR\" \"$ONDIX_SANDBOX/cache\"; do mkdir -p \"$d/made/locked\" && echo x > \"$d/made/locked/file\" && "
        "chmod 500 \"$d/made/locked\" || exit 9; done; ";
    const std::vector<Case> cases = {
        {"files and a read-only folder", writeAll + "exit 0", false},
        {"a mount left inside", writeAll + "mkdir \"$XDG_RUNTIME_DIR/gvfs\" && mount -t tmpfs none \"$XDG_RUNTIME_DIR/gvfs\" && "
                                "echo x > \"$XDG_RUNTIME_DIR/gvfs/file\" || exit 8; exit 0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) {
            std::printf("not checked without root: %s\n", c.name);
            continue;
        }
        testsupport::TempDir dir;
        const testsupport::ScopedEnv cache("XDG_CACHE_HOME", dir / "build-cache");
        const pid_t guard = spawn({guardPath(), "/bin/sh", "-c", "env > " + (dir / "env") + "; " + c.script});
        ASSERT_GT(guard, 0);
        const int status = waitStatus(guard);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
        auto seen = variablesIn(dir / "env");
        const std::string sandbox = seen["ONDIX_SANDBOX"];
        ASSERT_FALSE(sandbox.empty()) << "no sandbox given";
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"})
            EXPECT_EQ(seen[name].rfind(sandbox + "/", 0), 0u) << name << "=" << seen[name];
        EXPECT_EQ(seen["XDG_CACHE_HOME"], dir / "build-cache");
        EXPECT_FALSE(mountedInside(sandbox)) << "a mount stayed in " << sandbox;
        EXPECT_FALSE(testsupport::fileExists(sandbox)) << sandbox << " stayed";
    }
}

// Run by root, a test has a /dev/shm of its own: what it leaves there (libjack's database, a lock a
// killed process held) reaches no later test and nothing outside, and it does not see theirs.
TEST(ProcessGuard, TheTestHasASharedMemoryFolderOfItsOwn) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a test a /dev/shm of its own";
    const std::string outside = "/dev/shm/ondix-guard-outside-" + std::to_string(::getpid());
    const std::string inside = "/dev/shm/ondix-guard-inside-" + std::to_string(::getpid());
    testsupport::writeFile(outside, "x");
    const pid_t guard = spawn({guardPath(), "/bin/sh", "-c",
                               "[ ! -e " + outside + " ] && echo x > " + inside + " && [ -e " + inside + " ]"});
    ASSERT_GT(guard, 0);
    const int status = waitStatus(guard);
    std::remove(outside.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the test saw the folder's files outside, or could not write in its own";
    EXPECT_FALSE(testsupport::fileExists(inside)) << inside << " reached the folder outside";
    std::remove(inside.c_str());
}

// On a display, the services the test's session bus starts get the sandbox's folders, and its own
// cache folder rather than the build's the test keeps: a service of the test's own, started by the
// bus, writes its environment.
TEST(ProcessGuard, TheSessionBusStartsServicesInTheSandbox) {
    const std::string display = std::string(std::getenv("ONDIX_SOURCE_DIR")) + "/scripts/with-display.sh";
    testsupport::TempDir dir;
    const testsupport::ScopedEnv cache("XDG_CACHE_HOME", dir / "build-cache");
    const std::string service =
        "mkdir -p \"$XDG_DATA_HOME/dbus-1/services\" && printf '[D-BUS Service]\\nName=org.ondix.test.EnvProbe\\nExec=/bin/sh "
        "-c \"env > " + (dir / "service-env") + "\"\\n' > \"$XDG_DATA_HOME/dbus-1/services/org.ondix.test.EnvProbe.service\" && "
        "dbus-send --session --print-reply --dest=org.ondix.test.EnvProbe / org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1; "
        "env > " + (dir / "env");
    const pid_t guard = spawn({guardPath(), display, "/bin/sh", "-c", service});
    ASSERT_GT(guard, 0);
    const int status = waitStatus(guard);
    ASSERT_TRUE(WIFEXITED(status));
    auto test = variablesIn(dir / "env");
    ASSERT_TRUE(testsupport::waitFor([&] { return !variablesIn(dir / "service-env").empty(); }, 10s))
        << "the bus started no service";
    auto started = variablesIn(dir / "service-env");
    const std::string sandbox = test["ONDIX_SANDBOX"];
    ASSERT_FALSE(sandbox.empty());
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"})
        EXPECT_EQ(started[name], test[name]) << name;
    EXPECT_EQ(test["XDG_CACHE_HOME"], dir / "build-cache");
    EXPECT_EQ(started["XDG_CACHE_HOME"], sandbox + "/cache");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--start-sleeper") {
        // A test's child: a sleeper started as the tests start their programs, its pid in the file.
        const std::string file = argv[2];
        testsupport::runProcess({"/bin/sh", "-c", "echo $$ > " + file + ".tmp && mv " + file + ".tmp " + file +
                                                      " && exec sleep 300"},
                                std::chrono::minutes(10));
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

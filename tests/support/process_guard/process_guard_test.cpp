// The guard every test runs under: no process the test starts outlives it, whether the test ends on
// its own, the guard is killed as ctest kills a test that ran out of time (SIGKILL to the guard
// alone) or a signal asks it to end; and it ends as the test did.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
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

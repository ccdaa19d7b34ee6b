// ondix_test_guard <command> [arguments...]
//
// Runs one test so that no process it starts outlives it, also when the test runner kills the
// guard: ctest ends a test that ran out of time with SIGKILL to the process it started and to no
// other (the test runs in ctest's own process group; a child in a group of its own, a display
// server or a bus daemon started on the way would be left running).
//
// The guard forks a keeper and waits for it. The keeper is a child subreaper, so every process the
// test starts stays among its descendants, also one whose parent ended or that began a session of
// its own. It runs the test and, once the test has ended, the guard has died (the keeper's
// parent-death signal) or a signal asked the guard to end, it ends all its descendants: SIGTERM
// (with SIGCONT for a stopped one), then SIGKILL for those still there after a grace period. It
// ends when none is left. The guard then ends as the test did: with its exit code, or by its signal.
//
// The test runs in a sandbox (sandbox.h): a home, XDG folders and a temporary folder of its own,
// removed once its processes have ended; run by root, with a /dev/shm of its own (shared_memory.h).
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "sandbox.h"
#include "shared_memory.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long the descendants have after SIGTERM (a display server removes its lock and socket then).
constexpr auto kGrace = std::chrono::seconds(3);

// The parent of a process as /proc tells it; 0 when it is gone.
pid_t parentOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return 0;
    // "pid (command) state ppid ...": the command may hold blanks and parentheses.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    return ppid;
}

// Every process below `root`, found by the parent links in /proc.
std::vector<pid_t> descendantsOf(pid_t root) {
    std::map<pid_t, std::vector<pid_t>> children;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            if (pid <= 0 || *end != '\0') continue;
            if (const pid_t parent = parentOf(static_cast<pid_t>(pid))) children[parent].push_back(static_cast<pid_t>(pid));
        }
        ::closedir(proc);
    }
    std::vector<pid_t> found;
    std::vector<pid_t> pending{root};
    while (!pending.empty()) {
        const pid_t pid = pending.back();
        pending.pop_back();
        for (const pid_t child : children[pid]) {
            found.push_back(child);
            pending.push_back(child);
        }
    }
    return found;
}

// Reaps the keeper's ended children; records the test's status when it is among them.
void reap(pid_t test, bool& testEnded, int& testStatus) {
    for (;;) {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, WNOHANG);
        if (pid <= 0) return;
        if (pid == test) {
            testEnded = true;
            testStatus = status;
        }
    }
}

// Ends every descendant of the keeper and reaps them; returns once none is left.
void endDescendants(pid_t test, bool& testEnded, int& testStatus) {
    const auto killAt = Clock::now() + kGrace;
    std::set<pid_t> asked;
    for (;;) {
        reap(test, testEnded, testStatus);
        const std::vector<pid_t> left = descendantsOf(::getpid());
        if (left.empty()) return;
        const bool late = Clock::now() >= killAt;
        for (const pid_t pid : left) {
            if (late) {
                ::kill(pid, SIGKILL);
            } else if (asked.insert(pid).second) {
                ::kill(pid, SIGTERM);
                ::kill(pid, SIGCONT);
            }
        }
        ::usleep(20 * 1000);
    }
}

[[noreturn]] void endLike(int status) {
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        std::signal(sig, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, sig);
        ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
        ::prctl(PR_SET_DUMPABLE, 0);  // the test's own crash was reported already: no second core
        ::raise(sig);
    }
    std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

[[noreturn]] void keep(pid_t guard, char** command) {
    sigset_t stops;
    sigemptyset(&stops);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&stops, sig);
    ::sigprocmask(SIG_BLOCK, &stops, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);

    guard::giveOwnSharedMemory();
    guard::Sandbox sandbox;
    sandbox.enter();
    const pid_t test = ::fork();
    if (test < 0) {
        std::perror("ondix_test_guard: fork");
        sandbox.remove();
        std::_Exit(1);
    }
    if (test == 0) {
        ::prctl(PR_SET_PDEATHSIG, 0);
        ::sigprocmask(SIG_UNBLOCK, &stops, nullptr);
        ::execvp(command[0], command);
        std::fprintf(stderr, "ondix_test_guard: cannot run %s: %s\n", command[0], std::strerror(errno));
        std::_Exit(127);
    }

    bool testEnded = false;
    int testStatus = 0;
    int stopSignal = 0;
    for (;;) {
        // The guard may have died before the parent-death signal was set: its absence is the sign.
        if (::getppid() != guard && stopSignal == 0) stopSignal = SIGTERM;
        reap(test, testEnded, testStatus);
        if (testEnded || stopSignal) break;
        const timespec tick{0, 200 * 1000 * 1000};
        const int sig = ::sigtimedwait(&stops, nullptr, &tick);
        if (sig == SIGTERM || sig == SIGINT || sig == SIGHUP) stopSignal = sig;
    }
    const bool endedOnItsOwn = testEnded;
    endDescendants(test, testEnded, testStatus);
    sandbox.remove();
    // Asked to end before the test did: the keeper ends by that signal (the wait status of a process
    // a signal ended is the signal's number), and so does the guard.
    endLike(endedOnItsOwn ? testStatus : stopSignal);
}

volatile sig_atomic_t gKeeper = 0;

void passOn(int sig) {
    if (gKeeper > 0) ::kill(gKeeper, sig);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: ondix_test_guard <command> [arguments...]\n");
        return 2;
    }
    const pid_t guard = ::getpid();
    const pid_t keeper = ::fork();
    if (keeper < 0) {
        std::perror("ondix_test_guard: fork");
        return 1;
    }
    if (keeper == 0) keep(guard, argv + 1);
    gKeeper = keeper;
    // A signal that asks the guard to end is passed on; the guard ends by it once the keeper has
    // ended the test's processes.
    struct sigaction action {};
    action.sa_handler = passOn;
    sigemptyset(&action.sa_mask);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(keeper, &status, 0);
        if (ended == keeper) break;
        if (ended < 0 && errno != EINTR) return 1;
    }
    endLike(status);
}

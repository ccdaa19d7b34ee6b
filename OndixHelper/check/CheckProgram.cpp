#include "OndixHelper/check/CheckProgram.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "OndixHelper/check/ProgramCopy.h"

extern char** environ;

namespace ondixcheck {

namespace {

// The longest a killed check is waited for.
constexpr std::chrono::seconds kReapTime{5};

// The child's side between fork and exec: system calls only (the caller may have other threads,
// whose locks the child must never wait for). Never returns.
[[noreturn]] void BecomeCheck(const CheckCommand& command, const char* path, char* const* argv, char* const* envp,
                              pid_t parent) {
    // A session of its own: no controlling terminal (nothing can be pushed into one through it), and
    // its caller's terminal signals do not reach it.
    if (::setsid() < 0) ::_exit(kCheckNotStarted);
    // A signal mask and dispositions of our own (the toolkit's) do not reach the check.
    struct sigaction standard{};
    standard.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // Its input, /dev/null for its output (what the libraries say while tried is of no use: the
    // caller notes the outcome), the program as descriptor 3 when it is run by descriptor; no
    // other descriptor of the caller's.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) ::_exit(kCheckNotStarted);
    const int input = ::fcntl(command.inputFd >= 0 ? command.inputFd : null, F_DUPFD_CLOEXEC, 10);
    const int program = command.programFd >= 0 ? ::fcntl(command.programFd, F_DUPFD_CLOEXEC, 10) : -1;
    if (input < 0 || (command.programFd >= 0 && program < 0)) ::_exit(kCheckNotStarted);
    if (::dup2(input, 0) != 0 || ::dup2(null, 1) != 1 || ::dup2(null, 2) != 2) ::_exit(kCheckNotStarted);
    if (program >= 0 && ::dup3(program, 3, O_CLOEXEC) != 3) ::_exit(kCheckNotStarted);
    const unsigned firstOther = program >= 0 ? 4u : 3u;
    if (::syscall(SYS_close_range, firstOther, ~0u, 0u) != 0) {
        // A kernel without close_range: each descriptor up to the limit.
        struct rlimit open{};
        if (::getrlimit(RLIMIT_NOFILE, &open) != 0) ::_exit(kCheckNotStarted);
        const rlim_t last = open.rlim_cur == RLIM_INFINITY || open.rlim_cur > 65536 ? 65536 : open.rlim_cur;
        for (rlim_t fd = firstOther; fd < last; ++fd) ::close(static_cast<int>(fd));
    }

    if (kCheckMemoryLimited && command.memoryLimit != 0) {
        const struct rlimit limit{command.memoryLimit, command.memoryLimit};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(kCheckNotStarted);
    }
    if (command.runAs) {
        // Straight system calls: this thread is the child's only one.
        const uid_t uid = command.runAs->uid;
        const gid_t gid = command.runAs->gid;
        if (::syscall(SYS_setgroups, 0, nullptr) != 0 || ::syscall(SYS_setresgid, gid, gid, gid) != 0 ||
            ::syscall(SYS_setresuid, uid, uid, uid) != 0)
            ::_exit(kCheckNotStarted);
        uid_t r = 0, e = 0, s = 0;
        if (::syscall(SYS_getresuid, &r, &e, &s) != 0 || r != uid || e != uid || s != uid) ::_exit(kCheckNotStarted);
    }
    // Ends with the thread that started it; a parent already gone ends it at once. Set after the
    // change of user, which clears it.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(kCheckNotStarted);
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) ::_exit(kCheckNotStarted);
    if (program >= 0) ::syscall(SYS_execveat, 3, "", argv, envp, AT_EMPTY_PATH);
    else ::execve(path, argv, envp);
    ::_exit(kCheckNotStarted);
}

// Reaps the killed check, waiting at most `bound`: a process that traces it holds it back as long
// as it likes, and is not waited for (the check is then left to be reaped by whoever inherits it).
void ReapWithin(pid_t pid, std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    for (;;) {
        int status = 0;
        const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
        if (reaped == pid || (reaped < 0 && errno != EINTR)) return;
        if (std::chrono::steady_clock::now() >= end) return;
        const struct timespec pause{0, 5 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

}  // namespace

CheckResult RunCheck(const CheckCommand& command, std::chrono::milliseconds timeout) {
    CheckResult result;
    std::string path;
    if (command.programFd < 0) {
        if (command.folder.empty()) return result;
        path = command.folder + "/" + kCheckProgramName;
        if (::access(path.c_str(), X_OK) != 0) return result;
    }
    // Everything the child needs is made before it exists.
    std::vector<std::string> args{path.empty() ? std::string(kCheckProgramName) : path};
    args.insert(args.end(), command.args.begin(), command.args.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    char* noEnvironment[] = {nullptr};
    char* const* envp = command.ownEnvironment ? noEnvironment : environ;
    const pid_t parent = ::getpid();

    // Another user runs a copy that user may not read, so that no user can trace it.
    CheckCommand own = command;
    int copy = -1;
    if (command.runAs) {
        const int program = command.programFd >= 0 ? command.programFd : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        copy = program >= 0 ? UnreadableProgramCopy(program) : -1;
        if (program >= 0 && program != command.programFd) ::close(program);
        if (copy < 0) return result;
        own.programFd = copy;
    }

    const pid_t pid = ::fork();
    if (pid == 0) BecomeCheck(own, path.c_str(), argv.data(), envp, parent);
    if (copy >= 0) ::close(copy);
    if (pid < 0) return result;

    const auto end = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        siginfo_t ended{};
        const int seen = ::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT);
        if (seen == 0 && ended.si_pid == pid) {
            if (command.onEnded) command.onEnded(pid);
            pid_t reaped = 0;
            while ((reaped = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
            }
            if (reaped == pid) break;
            result.status = CheckResult::Status::Crashed;  // reaped elsewhere: its outcome is lost
            return result;
        }
        if (seen < 0 && errno != EINTR) {
            result.status = CheckResult::Status::Crashed;  // reaped elsewhere: its outcome is lost
            return result;
        }
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(pid, SIGKILL);
            ReapWithin(pid, kReapTime);
            result.status = CheckResult::Status::Crashed;
            result.overran = true;
            return result;
        }
        const struct timespec pause{0, 2 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCheckNotStarted) {
        result.status = CheckResult::Status::NotRun;
    } else if (WIFEXITED(status)) {
        result.status = CheckResult::Status::Exited;
        result.exitCode = WEXITSTATUS(status);
    } else {
        result.status = CheckResult::Status::Crashed;
    }
    return result;
}

CheckResult RunCheck(const std::string& folder, const std::vector<std::string>& args,
                     std::chrono::milliseconds timeout) {
    CheckCommand command;
    command.folder = folder;
    command.args = args;
    return RunCheck(command, timeout);
}

std::string FolderHolding(const void* address) {
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] != '/') return {};
    char resolved[PATH_MAX];
    if (::realpath(info.dli_fname, resolved) == nullptr) return {};
    const std::string path = resolved;
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

}  // namespace ondixcheck

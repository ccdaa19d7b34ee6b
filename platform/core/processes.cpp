// Processes: the accessor, and the real back end over /proc, posix_spawn, the elevation helper
// (pkexec) and xdg-open.
#include "platform/core/processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/core/backend.h"
#include "platform/fake/fake_processes.h"

extern char** environ;

namespace platform {
namespace {

BackendSlot<Processes, FakeProcesses>& processesSlot() {
    static auto* slot = new BackendSlot<Processes, FakeProcesses>;
    return *slot;
}

// Exit codes of the helper when it could not elevate: 126 the user dismissed the prompt, 127
// not authorised or an error.
constexpr int kHelperDismissed = 126;
constexpr int kHelperRefused = 127;

// How long openWithDefaultHandler() waits for xdg-open to say that it failed. xdg-open ends at
// once on a desktop with an opener of its own, but without one it runs the handler and waits for
// it: past this time the handler counts as started.
constexpr auto kOpenerVerdictTime = std::chrono::seconds(2);

std::string readLink(const std::string& path) {
    char buffer[PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), buffer, sizeof(buffer) - 1);
    if (n <= 0) return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

// The executable of a process. The kernel marks a file replaced or removed since the start with
// " (deleted)"; the path it was started from is what callers look for.
std::string imagePathOf(const std::string& procDir) {
    std::string path = readLink(procDir + "/exe");
    static const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() &&
        path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
        path.resize(path.size() - deleted.size());
    }
    return path;
}

// The state letter of /proc/<pid>/stat ('R', 'S', 'Z', ...), or nothing when it cannot be read.
std::optional<char> processState(ProcessId id) {
    std::ifstream in("/proc/" + std::to_string(id) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    auto close = line.rfind(')');  // the command name may hold spaces and parentheses
    if (close == std::string::npos || close + 2 >= line.size()) return std::nullopt;
    return line[close + 2];
}

bool isGone(char state) { return state == 'Z' || state == 'X'; }

std::optional<UserId> realUserOf(const std::string& procDir) {
    std::ifstream in(procDir + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 4, "Uid:") == 0) {
            std::istringstream fields(line.substr(4));
            unsigned long uid = 0;
            if (fields >> uid) return static_cast<UserId>(uid);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Starts `argv` (argv[0] is the program) without a shell. The child gets default signal handling,
// an empty signal mask and none of our descriptors beyond stdin, stdout and stderr; `input` and
// `output`, when given, become its stdin and stdout.
// Returns the child's id, or 0 with errno set.
pid_t spawnProgram(const std::vector<std::string>& argv, bool searchPath, int input = -1,
                   int output = -1) {
    if (argv.empty() || argv[0].empty()) {
        errno = ENOENT;
        return 0;
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_init(&attr);
    sigset_t mask;
    sigemptyset(&mask);
    posix_spawnattr_setsigmask(&attr, &mask);
    sigset_t defaults;
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    int rc = searchPath ? posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ)
                        : posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        errno = rc;
        return 0;
    }
    return pid;
}

// Waits for our child to end. Nothing when its status cannot be had (someone else reaped it).
std::optional<int> waitForChild(pid_t pid) {
    int status = 0;
    for (;;) {
        pid_t r = ::waitpid(pid, &status, 0);
        if (r == pid) return status;
        if (r < 0 && errno == EINTR) continue;
        return std::nullopt;
    }
}

// Collects the exit status of a child that nobody waits for, so that it does not stay behind as a
// zombie (which would still count as existing).
void reapInBackground(pid_t pid) {
    try {
        std::thread([pid] { waitForChild(pid); }).detach();
    } catch (const std::system_error&) {
        // No thread: the child stays a zombie until we end. exists() still reports it gone.
    }
}

RunResult resultOf(const std::optional<int>& status) {
    RunResult result;
    if (status && WIFEXITED(*status)) {
        result.status = RunResult::Status::Exited;
        result.exitCode = WEXITSTATUS(*status);
    } else {
        result.status = RunResult::Status::NoExitCode;
    }
    return result;
}

// A helper's own exit codes for a refused elevation become ElevationFailed.
RunResult elevationResult(RunResult result) {
    if (result.exited() && (result.exitCode == kHelperDismissed || result.exitCode == kHelperRefused))
        return RunResult{RunResult::Status::ElevationFailed, -1};
    return result;
}

void closeDescriptor(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

class SystemChildProcess : public ChildProcess {
public:
    SystemChildProcess(pid_t pid, int input, int output, bool viaHelper)
        : pid_(pid), input_(input), output_(output), viaHelper_(viaHelper) {}
    ~SystemChildProcess() override { wait(); }

    bool write(const std::string& bytes) override {
        std::size_t done = 0;
        while (input_ >= 0 && done < bytes.size()) {
            // A socket, so that a program that stopped reading is an error here, not a SIGPIPE.
            ssize_t n = ::send(input_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return input_ >= 0;
    }

    void closeInput() override { closeDescriptor(input_); }

    ReadStatus readLine(std::string& line, std::chrono::milliseconds timeout, std::size_t maxLength) override {
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const std::size_t newline = pending_.find('\n');
            if (newline != std::string::npos && newline <= maxLength) {
                line = pending_.substr(0, newline);
                pending_.erase(0, newline + 1);
                return ReadStatus::Line;
            }
            if (pending_.size() > maxLength) closeDescriptor(output_);  // not a line of ours
            if (output_ < 0) return ReadStatus::Ended;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd watched{output_, POLLIN, 0};
            const int ready = ::poll(&watched, 1, static_cast<int>(std::max<long long>(0, left.count())));
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) return ReadStatus::TimedOut;
            char buffer[4096];
            const ssize_t n = ::read(output_, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) {
                closeDescriptor(output_);
                continue;
            }
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    RunResult wait() override {
        closeDescriptor(input_);
        if (pid_ > 0) {
            result_ = resultOf(waitForChild(pid_));
            if (viaHelper_) result_ = elevationResult(result_);
            pid_ = 0;
        }
        closeDescriptor(output_);
        return result_;
    }

private:
    pid_t pid_;
    int input_;
    int output_;
    bool viaHelper_;
    std::string pending_;
    RunResult result_;
};

class SystemProcesses : public Processes {
public:
    explicit SystemProcesses(ElevationSettings elevation) : elevation_(std::move(elevation)) {}

    std::vector<ProcessInfo> list() override {
        std::vector<ProcessInfo> out;
        DIR* dir = ::opendir("/proc");
        if (!dir) return out;
        while (dirent* entry = ::readdir(dir)) {
            char* end = nullptr;
            long id = std::strtol(entry->d_name, &end, 10);
            if (*end != '\0' || id <= 0 || end == entry->d_name) continue;
            auto state = processState(static_cast<ProcessId>(id));
            if (!state || isGone(*state)) continue;  // ended meanwhile, or a zombie
            std::string procDir = std::string("/proc/") + entry->d_name;
            auto user = realUserOf(procDir);
            if (!user) continue;
            out.push_back(ProcessInfo{static_cast<ProcessId>(id), imagePathOf(procDir), *user});
        }
        ::closedir(dir);
        std::sort(out.begin(), out.end(),
                  [](const ProcessInfo& a, const ProcessInfo& b) { return a.id < b.id; });
        return out;
    }

    bool exists(ProcessId id) override {
        if (id <= 0) return false;
        if (::kill(id, 0) != 0 && errno != EPERM) return false;
        auto state = processState(id);
        return !(state && isGone(*state));
    }

    bool terminate(ProcessId id) override {
        if (id <= 0) return false;
        return ::kill(id, SIGKILL) == 0;
    }

    ProcessId start(const std::string& path, const std::vector<std::string>& args,
                    bool /*hidden: X11 programs show their own windows*/) override {
        std::vector<std::string> argv{path};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_t pid = spawnProgram(argv, false);
        if (pid == 0) return 0;
        reapInBackground(pid);
        return pid;
    }

    RunResult startAndWait(const std::string& path, const std::vector<std::string>& args,
                           bool elevated) override {
        std::vector<std::string> argv;
        const bool viaHelper = elevated && !this->elevated();
        if (auto refused = commandLine(path, args, viaHelper, argv)) return *refused;
        pid_t pid = spawnProgram(argv, false);
        if (pid == 0) {
            return RunResult{viaHelper ? RunResult::Status::ElevationFailed
                                       : RunResult::Status::StartFailed,
                             -1};
        }
        RunResult result = resultOf(waitForChild(pid));
        return viaHelper ? elevationResult(result) : result;
    }

    std::unique_ptr<ChildProcess> startWithPipes(const std::string& path, const std::vector<std::string>& args,
                                                 bool elevated) override {
        std::vector<std::string> argv;
        const bool viaHelper = elevated && !this->elevated();
        if (commandLine(path, args, viaHelper, argv)) return nullptr;
        int toChild[2], fromChild[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, toChild) != 0) return nullptr;
        if (::pipe2(fromChild, O_CLOEXEC) != 0) {
            ::close(toChild[0]);
            ::close(toChild[1]);
            return nullptr;
        }
        pid_t pid = spawnProgram(argv, false, toChild[0], fromChild[1]);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        if (pid == 0) {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            return nullptr;
        }
        return std::make_unique<SystemChildProcess>(pid, toChild[1], fromChild[0], viaHelper);
    }

    bool elevated() override { return ::geteuid() == 0 && !elevation_.useHelperWhenRoot; }

    bool openWithDefaultHandler(const std::string& target) override {
        pid_t pid = spawnProgram({"xdg-open", target}, true);
        if (pid == 0) return false;
        struct Verdict {
            std::mutex mutex;
            std::condition_variable done;
            std::optional<RunResult> result;
        };
        auto verdict = std::make_shared<Verdict>();
        try {
            std::thread([pid, verdict] {
                RunResult result = resultOf(waitForChild(pid));
                std::lock_guard<std::mutex> lock(verdict->mutex);
                verdict->result = result;
                verdict->done.notify_all();
            }).detach();
        } catch (const std::system_error&) {
            return true;  // started; nobody can tell more
        }
        std::unique_lock<std::mutex> lock(verdict->mutex);
        if (!verdict->done.wait_for(lock, kOpenerVerdictTime,
                                    [&] { return verdict->result.has_value(); })) {
            return true;  // still running: the handler is up
        }
        return verdict->result->exitedWith(0);
    }

    ProcessId currentProcessId() override { return ::getpid(); }
    UserId currentUserId() override { return ::getuid(); }
    std::string executablePath() override { return imagePathOf("/proc/self"); }

private:
    // The command line of a start: the program itself, or the helper followed by the program.
    // Nothing when it may be started; else why not.
    std::optional<RunResult> commandLine(const std::string& path, const std::vector<std::string>& args,
                                         bool viaHelper, std::vector<std::string>& argv) const {
        if (viaHelper) {
            if (::access(elevation_.helper.c_str(), X_OK) != 0)
                return RunResult{RunResult::Status::ElevationFailed, -1};
            // The helper asks for an absolute path to an existing program and shows it.
            if (path.empty() || path[0] != '/' || ::access(path.c_str(), X_OK) != 0)
                return RunResult{RunResult::Status::StartFailed, -1};
            argv.push_back(elevation_.helper);
        }
        argv.push_back(path);
        argv.insert(argv.end(), args.begin(), args.end());
        return std::nullopt;
    }

    ElevationSettings elevation_;
};

}  // namespace

std::shared_ptr<Processes> processes() { return processesSlot().get(); }
void setProcesses(std::shared_ptr<Processes> backend) { processesSlot().set(std::move(backend)); }

ElevationSettings defaultElevationSettings() {
    ElevationSettings settings;
    const char* helper = std::getenv("ONDIX_TEST_ELEVATION_HELPER");
    if (helper && *helper && ::getuid() == ::geteuid()) settings.helper = helper;
    return settings;
}

bool needsElevationToWrite(const std::string& folder) {
    return !processes()->elevated() && ::access(folder.c_str(), W_OK | X_OK) != 0;
}

std::shared_ptr<Processes> makeSystemProcesses(ElevationSettings elevation) {
    return std::make_shared<SystemProcesses>(std::move(elevation));
}

}  // namespace platform

/*
 * Supplies the scratch folders, environment changes, file access and child processes the tests run
 * on. The constructors change the file system or the environment and their destructors undo it, so
 * a test's state lasts as long as its objects. The file helpers report no failure: a missing file
 * reads as empty and a failed write passes silently. A child is either run to its end, with its
 * output gathered through a pipe, or ended by pid with a polite signal before a forced one.
 */
#include "test_support.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

TempDir::TempDir(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp writes the chosen name over the six X in place, so it needs a writable,
    // null-terminated buffer.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    // Copied before the change, since setenv may invalidate getenv's pointer. An unset variable
    // leaves old_ empty and is unset again later, while one set to "" is restored as "".
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value) setenv(name_.c_str(), value->c_str(), 1);
    else unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (old_) setenv(name_.c_str(), old_->c_str(), 1);
    else unsetenv(name_.c_str());
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool fileExists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

void makeDirs(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
}

std::string binDir() {
    const char* d = std::getenv("ONDIX_BIN_DIR");
    return d ? d : "";
}

std::optional<std::time_t> modifiedAt(const std::string& path) {
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return info.st_mtim.tv_sec;
}

void setModified(const std::string& path, std::time_t when) {
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

void placeProgram(const std::string& from, const std::string& to) {
    ::unlink(to.c_str());
    // The old entry must be gone by now: link fails on an existing name, and the copy would write
    // through an old hard link into the program it shares its bytes with.
    if (::link(from.c_str(), to.c_str()) != 0) {
        writeFile(to, readFile(from));
        ::chmod(to.c_str(), 0755);
    }
}

std::chrono::milliseconds scaledBound(std::chrono::milliseconds bound) {
    const char* scale = std::getenv("ONDIX_WAIT_SCALE");
    const int factor = scale ? std::atoi(scale) : 1;
    // Text that is no number gives 0 and leaves the bound alone; a scale of 3 turns 2000 ms into
    // 6000 ms.
    return factor > 1 ? bound * factor : bound;
}

std::string testDataDir() {
    const char* d = std::getenv("ONDIX_TEST_DATA");
    return d ? d : "";
}

ProcessResult runProcess(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                         const std::vector<std::string>& env) {
    ProcessResult result;
    int pipefd[2];
    if (pipe(pipefd) != 0) return result;

    // Environment: the inherited one with `env` laid over it.
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& add : env)
            if (add.substr(0, add.find('=')) == name) replaced = true;
        if (!replaced) envStrings.push_back(entry);
    }
    for (const auto& add : env) envStrings.push_back(add);
    std::vector<char*> envp;
    // These pointers refer into envStrings, which must not grow or change until the spawn is done.
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipefd[0]);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child leader of a new group numbered by its pid, so the timeout can kill
    // its descendants too without touching the test.
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argp[0], &actions, &attr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // While the parent held this write end, the pipe would never report its end.
    close(pipefd[1]);
    if (rc != 0) {
        close(pipefd[0]);
        result.output = std::string("spawn failed: ") + std::strerror(rc);
        return result;
    }

    auto end = std::chrono::steady_clock::now() + timeout;
    bool open = true;
    int status = 0;
    bool exited = false;
    while (true) {
        if (open) {
            pollfd pfd{pipefd[0], POLLIN, 0};
            // The 20 ms limit lets a silent child still be checked for its exit and the deadline.
            if (poll(&pfd, 1, 20) > 0) {
                char buf[4096];
                ssize_t n = read(pipefd[0], buf, sizeof buf);
                if (n > 0) result.output.append(buf, static_cast<size_t>(n));
                else open = false;
            }
        } else {
            struct timespec ts{0, 20 * 1000 * 1000};
            nanosleep(&ts, nullptr);
        }
        if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
        // Both are needed, as output can remain in the pipe after the exit. A descendant that
        // keeps the pipe open prolongs the wait up to the deadline, and the result is then -1.
        if (exited && !open) break;
        if (std::chrono::steady_clock::now() > end) {
            if (!exited) {
                kill(-pid, SIGKILL);
                waitpid(pid, &status, 0);
            }
            close(pipefd[0]);
            result.exitCode = -1;
            return result;
        }
    }
    close(pipefd[0]);
    // A child ended by signal 9 gives 128 + 9 = 137.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);
    return result;
}

void endProcess(pid_t pid, std::chrono::milliseconds grace) {
    if (pid <= 0) return;
    ::kill(pid, SIGCONT);
    ::kill(pid, SIGTERM);
    // waitpid gives 0 only while the child still runs; the pid means it was reaped here, and -1,
    // as for one already reaped, also ends the wait.
    const bool ended = waitFor([pid] { return ::waitpid(pid, nullptr, WNOHANG) != 0; }, grace);
    if (ended) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace testsupport

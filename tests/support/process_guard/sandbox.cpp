#include "sandbox.h"

#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace guard {

namespace {

// The sandbox's folders and their modes: the temporary folder is shared as /tmp is (a test may
// run a program as another user), the runtime folder is its owner's alone as XDG asks.
struct Folder {
    const char* name;
    const char* variable;
    mode_t mode;
};
constexpr Folder kFolders[] = {
    {"home", "HOME", 0755},
    {"config", "XDG_CONFIG_HOME", 0755},
    {"data", "XDG_DATA_HOME", 0755},
    {"state", "XDG_STATE_HOME", 0755},
    {"cache", "XDG_CACHE_HOME", 0755},
    {"runtime", "XDG_RUNTIME_DIR", 0700},
    {"tmp", "TMPDIR", 01777},
};

// A mount point as /proc/self/mountinfo writes it: blanks, tabs, newlines and backslashes in octal.
std::string unescaped(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                out += static_cast<char>(std::strtol(digits.c_str(), nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// The mount points inside `folder`, the deepest first.
std::vector<std::string> mountsInside(const std::string& folder) {
    std::vector<std::string> found;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        if (!(fields >> id >> parent >> device >> root >> point)) continue;
        point = unescaped(point);
        if (point.compare(0, folder.size() + 1, folder + "/") == 0) found.push_back(point);
    }
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return found;
}

// Runs a program and waits for it; true when it ended with 0.
bool run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Detaches a mount: root unmounts it itself, another user's FUSE mount goes through fusermount.
bool unmount(const std::string& point) {
    if (::umount2(point.c_str(), MNT_DETACH) == 0) return true;
    return run({"fusermount3", "-u", "-z", point}) || run({"fusermount", "-u", "-z", point});
}

int openUp(const char* path, const struct stat* st, int type, FTW*) {
    // A folder a test made read-only is opened again, so that what is in it can go.
    if (type == FTW_D) ::chmod(path, (st->st_mode & 07777) | S_IRWXU);
    return 0;
}

int removeOne(const char* path, const struct stat*, int type, FTW*) {
    if (type == FTW_DP || type == FTW_D || type == FTW_DNR) ::rmdir(path);
    else ::unlink(path);
    return 0;
}

}  // namespace

Sandbox::Sandbox() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ondix-test-sandbox.XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "ondix_test_guard: no sandbox in %s: %s\n", pattern.c_str(), std::strerror(errno));
        return;
    }
    path_ = pattern;
    ::chmod(path_.c_str(), 0755);
    for (const Folder& folder : kFolders) {
        const std::string made = path_ + "/" + folder.name;
        if (::mkdir(made.c_str(), 0700) != 0 || ::chmod(made.c_str(), folder.mode) != 0) {
            std::fprintf(stderr, "ondix_test_guard: cannot make %s: %s\n", made.c_str(), std::strerror(errno));
            remove();
            path_.clear();
            return;
        }
    }
}

void Sandbox::enter() const {
    if (path_.empty()) return;
    for (const Folder& folder : kFolders) {
        const bool keep = std::strcmp(folder.variable, "XDG_CACHE_HOME") == 0 && std::getenv(folder.variable);
        if (!keep) ::setenv(folder.variable, (path_ + "/" + folder.name).c_str(), 1);
    }
    ::setenv("ONDIX_SANDBOX", path_.c_str(), 1);
}

bool Sandbox::remove() {
    if (path_.empty()) return true;
    for (const std::string& point : mountsInside(path_))
        if (!unmount(point)) std::fprintf(stderr, "ondix_test_guard: cannot unmount %s\n", point.c_str());
    ::nftw(path_.c_str(), openUp, 16, FTW_PHYS | FTW_MOUNT);
    ::nftw(path_.c_str(), removeOne, 16, FTW_PHYS | FTW_MOUNT | FTW_DEPTH);
    struct stat st {};
    if (::lstat(path_.c_str(), &st) != 0) return true;
    std::fprintf(stderr, "ondix_test_guard: could not remove all of %s\n", path_.c_str());
    return false;
}

}  // namespace guard

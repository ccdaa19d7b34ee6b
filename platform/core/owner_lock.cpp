#include "platform/core/owner_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace platform {

namespace {

// How often a wait looks whether the holder let go.
constexpr auto kRetry = std::chrono::milliseconds(50);
// Rounds of "made anew" or "replaced meanwhile" before giving up: each needs another process's step.
constexpr int kAttempts = 16;

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Only this process's user may open it, and it has no other name.
bool OwnersAlone(const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0 && info.st_nlink == 1;
}

// Removes the entry `name` when it still is `seen` (not a folder).
void RemoveIfStill(int folder, const std::string& name, const struct stat& seen) {
    struct stat now{};
    if (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, seen) && !S_ISDIR(now.st_mode))
        ::unlinkat(folder, name.c_str(), 0);
}

}  // namespace

OwnerOnlyLock::OwnerOnlyLock(int folder, const std::string& name, std::chrono::milliseconds maxWait,
                             const std::atomic<bool>* stop) {
    const auto deadline = std::chrono::steady_clock::now() + maxWait;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const int fd =
            ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        struct stat info{};
        if (fd < 0) {
            // A link (or a FIFO or anything else) in its place goes; the next round makes the file.
            if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(info.st_mode) ||
                S_ISREG(info.st_mode))
                return;
            RemoveIfStill(folder, name, info);
            continue;
        }
        if (::fstat(fd, &info) != 0) {
            ::close(fd);
            return;
        }
        if (!OwnersAlone(info)) {
            // Left by an older program or another user: whoever opened that file keeps it, and
            // locks nothing we use.
            ::close(fd);
            RemoveIfStill(folder, name, info);
            continue;
        }
        for (;;) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
            const int error = errno;
            if (error == EINTR) continue;
            if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline || (stop && *stop)) {
                state_ = error == EWOULDBLOCK ? State::Busy : State::Failed;
                ::close(fd);
                return;
            }
            std::this_thread::sleep_for(kRetry);
        }
        // The holder before us may have replaced the file; a lock on the one no longer named counts for nothing.
        struct stat named{};
        if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, info)) {
            fd_ = fd;
            state_ = State::Held;
            return;
        }
        ::close(fd);
    }
}

OwnerOnlyLock::~OwnerOnlyLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the flock
}

}  // namespace platform

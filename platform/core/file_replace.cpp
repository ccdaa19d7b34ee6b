/*
 * Locks files between processes, reads whole files into memory, and replaces a file by filling a
 * temporary one beside it and renaming that over the target. Whoever opens the target therefore
 * gets either the old contents or the complete new ones. Reading and replacing take no lock
 * themselves, so a caller that reads, changes and writes back must hold one across all three
 * steps. The readers assign their output only on success. The functions that take a folder
 * descriptor resolve names against that open folder and do not follow a symbolic link at the final
 * name.
 */
#include "platform/core/file_replace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// Takes the exclusive lock on an open lock file; a descriptor that cannot be locked is closed (-1).
void lockOrClose(int& fd) {
    // A failed open passes straight through as a negative descriptor, so the constructors need no
    // check of their own before calling this.
    if (fd < 0) return;
    // Waits without a time limit while another holder has the lock; a signal that interrupts the
    // wait only starts it again.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        ::close(fd);
        fd = -1;
        return;
    }
}

}  // namespace

InterProcessLock::InterProcessLock(const std::string& lockFilePath) {
    fd_ = ::open(lockFilePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // A lock file made by another user (for example by an elevated run) can still be locked
    // through a read-only descriptor.
    if (fd_ < 0) fd_ = ::open(lockFilePath.c_str(), O_RDONLY | O_CLOEXEC);
    lockOrClose(fd_);
}

InterProcessLock::InterProcessLock(int folder, const std::string& lockFileName) {
    // O_NOFOLLOW makes the open fail when the name is a symbolic link. The type is then checked on
    // the descriptor, not the name, so what is checked is what gets locked.
    fd_ = ::openat(folder, lockFileName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    struct stat info{};
    if (fd_ >= 0 && (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd_);
        fd_ = -1;
    }
    lockOrClose(fd_);
}

InterProcessLock::~InterProcessLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the flock
}

bool readFileContents(const std::string& path, std::string& bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string result;
    char buffer[16384];
    bool ok = true;
    for (;;) {
        // One read may return less than the buffer holds, so only a result of 0 means the end of
        // the file.
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            result.append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    // On a read error the caller's string keeps its earlier value instead of receiving a partial
    // file.
    if (ok) bytes = std::move(result);
    return ok;
}

namespace {

// Reads the open file (closing it) when it is a regular file of at most `maxBytes` that `accept`,
// when given, takes.
bool readOpenedRegularFile(int fd, std::size_t maxBytes, std::string& bytes, struct stat* opened,
                           const std::function<bool(int, const struct stat&)>* accept = nullptr) {
    if (fd < 0) return false;
    struct stat info{};
    // The size is checked before anything is read, so a file already over the limit costs no
    // memory.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              static_cast<unsigned long long>(info.st_size) <= maxBytes;
    // Filled in even when the file is then refused, but left untouched when the open itself
    // failed.
    if (opened) *opened = info;
    // The callback judges the same open file that is read next, so renaming another file over the
    // path in between cannot change the outcome. It must leave the file offset alone, since the
    // loop reads from wherever that stands.
    if (ok && accept) ok = (*accept)(fd, info);
    std::string result;
    char buffer[16384];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        result.append(buffer, static_cast<std::size_t>(n));
        // With a limit of 10000, a file that had 9000 bytes at the check and 12000 when read fails
        // here. The excess held in memory is at most one buffer.
        if (result.size() > maxBytes) ok = false;  // it grew while it was read
    }
    ::close(fd);
    if (ok) bytes = std::move(result);
    return ok;
}

}  // namespace

bool readRegularFile(const std::string& path, std::size_t maxBytes, std::string& bytes, struct stat* opened) {
    // O_NONBLOCK matters before the type is known: opening a FIFO for reading would otherwise hang
    // until a writer appeared.
    return readOpenedRegularFile(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC), maxBytes,
                                 bytes, opened);
}

bool readRegularFileAt(int folder, const std::string& name, std::size_t maxBytes, std::string& bytes,
                       struct stat* opened) {
    return readOpenedRegularFile(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC),
                                 maxBytes, bytes, opened);
}

bool readRegularFileAt(int folder, const std::string& name, std::size_t maxBytes, std::string& bytes,
                       const std::function<bool(int fd, const struct stat&)>& accept) {
    return readOpenedRegularFile(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC),
                                 maxBytes, bytes, nullptr, &accept);
}

namespace {

std::string describe(const char* what, const std::string& path, int error) {
    return std::string(what) + " '" + path + "': " + std::strerror(error);
}

bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may accept only part of the data: if 4096 of 10000 bytes go out, the next pass
        // starts at offset 4096 with 5904 left.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool replaceFileContents(const std::string& path, const std::string& bytes, std::string* error,
                         std::optional<mode_t> mode) {
    static std::atomic<unsigned> counter{0};
    // The process id separates processes and the counter separates calls within one, so concurrent
    // writers do not share a temporary file. The first call in process 41 for "a.ini" uses
    // "a.ini.41-0.tmp". Being in the same folder keeps the rename within one file system.
    const std::string temp = path + "." + std::to_string(::getpid()) + "-" +
                             std::to_string(counter.fetch_add(1)) + ".tmp";
    // The error number arrives by value because close and unlink may overwrite errno before the
    // message is built.
    auto fail = [&](const char* what, const std::string& which, int err, int fd) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        if (error) *error = describe(what, which, err);
        return false;
    };

    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (error) *error = describe("cannot create file", temp, errno);
        return false;
    }
    struct stat old{};
    // An explicit mode must succeed, while copying the old file's mode and owner is best effort
    // and does not stop the replacement. With neither, the file keeps 0666 less the umask from its
    // creation.
    if (mode) {
        if (::fchmod(fd, *mode) != 0) return fail("cannot set the mode of file", temp, errno, fd);
    } else if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        ::fchmod(fd, old.st_mode & 07777);
        if (::geteuid() == 0) (void)!::fchown(fd, old.st_uid, old.st_gid);
    }
    if (!writeAll(fd, bytes)) return fail("cannot write file", temp, errno, fd);
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on an empty or partial file.
    if (::fsync(fd) != 0) return fail("cannot flush file", temp, errno, fd);
    // Passes -1 because the descriptor must not be closed a second time, even when close reports
    // an error.
    if (::close(fd) != 0) return fail("cannot write file", temp, errno, -1);
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail("cannot replace file", path, errno, -1);
    return true;
}

bool replaceFileContentsAt(int folder, const std::string& name, const std::string& tempName,
                           const std::string& bytes, std::optional<mode_t> mode, std::string* error) {
    struct stat made{};
    auto fail = [&](const char* what, const std::string& which, int err, int fd) {
        if (fd >= 0) ::close(fd);
        // Only the file made here goes, not one that took its name meanwhile.
        struct stat now{};
        // Inode and device together identify the file created below.
        if (::fstatat(folder, tempName.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_ino == made.st_ino &&
            now.st_dev == made.st_dev)
            ::unlinkat(folder, tempName.c_str(), 0);
        if (error) *error = describe(what, which, err);
        return false;
    };
    // What an earlier writer left at the temporary name (a file, or a link, never followed).
    struct stat stale{};
    // The temporary name is fixed by the caller, so two writers using it at once would remove each
    // other's file; they have to be serialised by a lock. A directory of that name is left in
    // place and makes the exclusive create fail.
    if (::fstatat(folder, tempName.c_str(), &stale, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(stale.st_mode))
        ::unlinkat(folder, tempName.c_str(), 0);
    // Starts as 0600 so that other users cannot open the file before its final mode is set.
    const int fd = ::openat(folder, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = describe("cannot create file", tempName, errno);
        return false;
    }
    ::fstat(fd, &made);
    struct stat old{};
    if (mode) {
        if (::fchmod(fd, *mode) != 0) return fail("cannot set the mode of file", tempName, errno, fd);
    } else if (::fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode)) {
        ::fchmod(fd, old.st_mode & 07777);
        if (::geteuid() == 0) (void)!::fchown(fd, old.st_uid, old.st_gid);
    } else {
        // The umask can only be read by setting it, hence the change and immediate restore. A mask
        // of 022 gives the new file mode 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    if (!writeAll(fd, bytes)) return fail("cannot write file", tempName, errno, fd);
    if (::fsync(fd) != 0) return fail("cannot flush file", tempName, errno, fd);
    if (::close(fd) != 0) return fail("cannot write file", tempName, errno, -1);
    // A symbolic link at the target name is itself replaced; the file it points to stays
    // unchanged. Flushing the folder afterwards is what makes the new directory entry last through
    // a crash.
    if (::renameat(folder, tempName.c_str(), folder, name.c_str()) != 0)
        return fail("cannot replace file", name, errno, -1);
    ::fsync(folder);
    return true;
}

}  // namespace platform

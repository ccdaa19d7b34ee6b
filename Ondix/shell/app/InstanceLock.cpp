#include "shell/app/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

namespace {

// Takes the lock the way the running instance holds it (a record lock over the whole file), and an
// exclusive flock besides, so the answer does not depend on which of the two the toolkit uses.
bool TakeLock(int fd) {
    struct flock record{};
    record.l_type = F_WRLCK;
    record.l_whence = SEEK_SET;
    record.l_start = 0;
    record.l_len = 0;
    return ::fcntl(fd, F_SETLK, &record) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

bool HoldsProcessId(int fd) {
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    return n > 0 && std::isdigit(static_cast<unsigned char>(text[0])) && text[0] != '0';
}

bool SameFile(int fd, const std::string& path) {
    struct stat opened{}, named{};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

}  // namespace

bool RemoveStaleInstanceLock(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    // The file is removed while this process holds its lock, so a start beside this one cannot take
    // the same file for stale and remove the new one that replaces it. A file that was replaced
    // since it was opened is not the one that was found stale.
    const bool removed = TakeLock(fd) && HoldsProcessId(fd) && SameFile(fd, path) && ::unlink(path.c_str()) == 0;
    ::close(fd);  // lets the locks go
    return removed;
}

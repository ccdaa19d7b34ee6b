#include "base/CheckedFolders.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/file_replace.h"

namespace {

bool IsSticky(const struct stat& info) { return (info.st_mode & S_ISVTX) != 0; }

bool OthersMayWrite(const struct stat& info) {
    return (info.st_mode & S_IWOTH) != 0 || ((info.st_mode & S_IWGRP) != 0 && info.st_gid != 0);
}

int OpenFolderAt(int folder, const char* name) {
    return ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

bool IsRootsAlone(const struct stat& info) { return info.st_uid == 0 && !OthersMayWrite(info); }

bool MayTrust(const struct stat& info) { return ::geteuid() != 0 || IsRootsAlone(info); }

FolderHandle::~FolderHandle() {
    if (fd_ >= 0) ::close(fd_);
}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

FolderHandle OpenProgramFolder(const std::string& path, std::string& refusal) {
    if (path.empty() || path[0] != '/') {
        refusal = "the program folder '" + path + "' is not an absolute path";
        return {};
    }
    const bool root = ::geteuid() == 0;
    // The folders on the way are opened as places only (search permission is enough for that);
    // the program folder itself is opened for reading at the end.
    FolderHandle current(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::string walked;
    std::size_t start = 1;
    for (;;) {
        struct stat info{};
        if (!current || ::fstat(current.fd(), &info) != 0) {
            refusal = "cannot open the folder '" + (walked.empty() ? "/" : walked) + "'";
            return {};
        }
        const bool last = start >= path.size();
        if (root && (info.st_uid != 0 || (OthersMayWrite(info) && (last || !IsSticky(info))))) {
            refusal = "the folder '" + (walked.empty() ? "/" : walked) +
                      (info.st_uid != 0 ? "' does not belong to root" : "' may be changed by other users");
            return {};
        }
        if (last) {
            FolderHandle opened(::openat(current.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            struct stat again{};
            if (!opened || ::fstat(opened.fd(), &again) != 0 || again.st_ino != info.st_ino ||
                again.st_dev != info.st_dev) {
                refusal = "cannot open the folder '" + (walked.empty() ? "/" : walked) + "'";
                return {};
            }
            return opened;
        }
        const std::size_t slash = path.find('/', start);
        const std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        start = slash == std::string::npos ? path.size() : slash + 1;
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            refusal = "the program folder '" + path + "' is not a plain path";
            return {};
        }
        walked += "/" + name;
        FolderHandle next(::openat(current.fd(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat entry{};
        if (!next && ::fstatat(current.fd(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode)) {
            refusal = "the folder '" + walked + "' is a link";
            return {};
        }
        current = std::move(next);
    }
}

FolderHandle OpenCheckedFolder(int folder, const std::string& name, bool make) {
    FolderHandle sub(OpenFolderAt(folder, name.c_str()));
    if (!sub && errno == ENOENT && make) {
        if (::mkdirat(folder, name.c_str(), 0755) != 0 && errno != EEXIST) return {};
        sub = FolderHandle(OpenFolderAt(folder, name.c_str()));
    }
    if (!sub) return {};
    struct stat info{};
    if (::fstat(sub.fd(), &info) != 0 || !MayTrust(info)) {
        errno = EPERM;
        return {};
    }
    return sub;
}

bool ReadCheckedFile(int folder, const std::string& name, std::size_t maxBytes, std::string& bytes) {
    std::string read;
    struct stat info{};
    if (!platform::readRegularFileAt(folder, name, maxBytes, read, &info) || !MayTrust(info)) return false;
    bytes = std::move(read);
    return true;
}

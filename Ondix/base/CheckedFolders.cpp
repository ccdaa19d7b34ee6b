#include "base/CheckedFolders.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/core/file_replace.h"

namespace {

bool IsSticky(const struct stat& info) { return (info.st_mode & S_ISVTX) != 0; }

// The access control list of a file, as the kernel keeps it in the extended attribute
// system.posix_acl_access (the same with or without libacl): a header of the version (2), then
// entries of a tag, the permissions and an id, all little-endian (16, 16 and 32 bits).
constexpr const char* kAccessListAttribute = "system.posix_acl_access";
// A folder's default list, of the same form: what the files and folders made in it take as theirs.
constexpr const char* kDefaultListAttribute = "system.posix_acl_default";
constexpr std::uint32_t kAccessListVersion = 2;
constexpr std::size_t kAccessListHeaderBytes = 4, kAccessListEntryBytes = 8;
constexpr std::uint16_t kNamedUser = 0x02, kOwningGroup = 0x04, kNamedGroup = 0x08, kOthers = 0x20;
constexpr std::uint16_t kWrite = 0x02;
constexpr std::size_t kAccessListMaxBytes = 65536;

unsigned Little(const unsigned char* bytes, int count) {
    unsigned value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

// The list `attribute` of the open file; empty when it has none (its mode then says everything).
// False when it cannot be read. A descriptor opened as a place only (O_PATH) of a folder is opened
// again to read.
bool ReadAccessList(int fd, const struct stat& info, const char* attribute, std::vector<unsigned char>& list) {
    int readable = fd;
    ssize_t size = ::fgetxattr(fd, attribute, nullptr, 0);
    if (size < 0 && errno == EBADF && S_ISDIR(info.st_mode)) {
        readable = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (readable < 0) return false;
        size = ::fgetxattr(readable, attribute, nullptr, 0);
    }
    bool ok = true;
    if (size < 0) {
        ok = errno == ENODATA || errno == ENOTSUP;  // no list, or a file system without lists
        list.clear();
    } else if (static_cast<std::size_t>(size) > kAccessListMaxBytes) {
        ok = false;
    } else {
        list.resize(static_cast<std::size_t>(size));
        size = ::fgetxattr(readable, attribute, list.data(), list.size());
        ok = size >= 0;  // a list changed between the two reads is not read again
        if (ok) list.resize(static_cast<std::size_t>(size));
    }
    if (readable != fd) ::close(readable);
    return ok;
}

// The list lets someone other than root write: an entry with write for a named user or group that
// is not root, for an owning group that is not root's, or for all. The mask is not needed: it only
// narrows what those entries grant. An unreadable or malformed list counts as letting others write.
bool AccessListLetsOthersWrite(int fd, const struct stat& info, const char* attribute = kAccessListAttribute) {
    std::vector<unsigned char> list;
    if (!ReadAccessList(fd, info, attribute, list)) return true;
    if (list.empty()) return false;
    if (list.size() < kAccessListHeaderBytes || (list.size() - kAccessListHeaderBytes) % kAccessListEntryBytes != 0 ||
        Little(list.data(), 4) != kAccessListVersion)
        return true;
    for (std::size_t at = kAccessListHeaderBytes; at < list.size(); at += kAccessListEntryBytes) {
        const unsigned tag = Little(&list[at], 2), permissions = Little(&list[at + 2], 2), id = Little(&list[at + 4], 4);
        if ((permissions & kWrite) == 0) continue;
        if ((tag == kNamedUser || tag == kNamedGroup) && id != 0) return true;
        if ((tag == kOwningGroup && info.st_gid != 0) || tag == kOthers) return true;
    }
    return false;
}

bool OthersMayWrite(int fd, const struct stat& info) {
    return (info.st_mode & S_IWOTH) != 0 || ((info.st_mode & S_IWGRP) != 0 && info.st_gid != 0) ||
           AccessListLetsOthersWrite(fd, info);
}

// A folder whose default list would let others write what is made in it: a file root replaces
// there (mode 775 or 664, say) would take those entries and be another's to write.
bool MadeThereOthersMayWrite(int fd, const struct stat& info) {
    return S_ISDIR(info.st_mode) && AccessListLetsOthersWrite(fd, info, kDefaultListAttribute);
}

int OpenFolderAt(int folder, const char* name) {
    return ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

bool IsRootsAlone(int fd, const struct stat& info) { return info.st_uid == 0 && !OthersMayWrite(fd, info); }

bool MayTrust(int fd, const struct stat& info) { return ::geteuid() != 0 || IsRootsAlone(fd, info); }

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
        if (root && (info.st_uid != 0 || (OthersMayWrite(current.fd(), info) && (last || !IsSticky(info))))) {
            refusal = "the folder '" + (walked.empty() ? "/" : walked) +
                      (info.st_uid != 0 ? "' does not belong to root" : "' may be changed by other users");
            return {};
        }
        if (root && last && MadeThereOthersMayWrite(current.fd(), info)) {
            refusal = "the folder '" + (walked.empty() ? "/" : walked) +
                      "' lets other users change the files made in it (its default access list)";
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
    if (::fstat(sub.fd(), &info) != 0 || !MayTrust(sub.fd(), info) ||
        (::geteuid() == 0 && MadeThereOthersMayWrite(sub.fd(), info))) {
        errno = EPERM;
        return {};
    }
    return sub;
}

bool ReadCheckedFile(int folder, const std::string& name, std::size_t maxBytes, std::string& bytes) {
    std::string read;
    if (!platform::readRegularFileAt(folder, name, maxBytes, read, MayTrust)) return false;
    bytes = std::move(read);
    return true;
}

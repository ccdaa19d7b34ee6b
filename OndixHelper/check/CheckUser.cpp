#include "OndixHelper/check/CheckUser.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace ondixcheck {

namespace {

constexpr uid_t kFirstId = 61184;
constexpr uid_t kLastId = 65519;
constexpr const char* kRunFolder = "/run";
constexpr const char* kLockFolder = "ondix-check-users";
// Where the service manager notes the ids it gave out itself.
constexpr const char* kServiceManagerIds = "/run/systemd/dynamic-uid/";

// Every user and group id a running process has (real, effective, saved, file system).
std::set<unsigned long> IdsInUse() {
    std::set<unsigned long> ids;
    DIR* proc = ::opendir("/proc");
    if (!proc) return ids;
    while (const struct dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        std::ifstream status(std::string("/proc/") + entry->d_name + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("Uid:", 0) != 0 && line.rfind("Gid:", 0) != 0) continue;
            std::istringstream fields(line.substr(4));
            for (unsigned long id; fields >> id;) ids.insert(id);
        }
    }
    ::closedir(proc);
    return ids;
}

bool HasAccount(uid_t id) {
    struct passwd user{};
    struct group group{};
    struct passwd* foundUser = nullptr;
    struct group* foundGroup = nullptr;
    std::vector<char> buffer(1 << 16);
    if (::getpwuid_r(id, &user, buffer.data(), buffer.size(), &foundUser) != 0 || foundUser) return true;
    if (::getgrgid_r(id, &group, buffer.data(), buffer.size(), &foundGroup) != 0 || foundGroup) return true;
    return false;
}

bool RootsAlone(int fd) {
    struct stat info{};
    return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == 0 && (info.st_mode & 022) == 0;
}

// The lock folder, made when missing; -1 unless it (and /run) is root's alone.
int OpenLockFolder() {
    const int run = ::open(kRunFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (run < 0) return -1;
    int folder = -1;
    if (RootsAlone(run)) {
        ::mkdirat(run, kLockFolder, 0700);
        folder = ::openat(run, kLockFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat info{};
        if (folder >= 0 && (::fstat(folder, &info) != 0 || !RootsAlone(folder) || (info.st_mode & 077) != 0)) {
            ::close(folder);
            folder = -1;
        }
    }
    ::close(run);
    return folder;
}

// The lock of `id`, held; -1 when another run holds it.
int LockId(int folder, uid_t id) {
    const std::string name = std::to_string(id);
    const int lock = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0) return -1;
    struct stat held{}, named{};
    // The file may have been removed by the run that held it, between the open and the lock.
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0 || ::fstat(lock, &held) != 0 ||
        ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || held.st_ino != named.st_ino ||
        held.st_dev != named.st_dev) {
        ::close(lock);
        return -1;
    }
    return lock;
}

}  // namespace

std::unique_ptr<CheckUser> CheckUser::Take(std::string& why) {
    const int folder = OpenLockFolder();
    if (folder < 0) {
        why = std::string("the folder ") + kRunFolder + "/" + kLockFolder + " cannot be made or is not root's alone";
        return nullptr;
    }
    const std::set<unsigned long> inUse = IdsInUse();
    unsigned start = 0;
    if (::getrandom(&start, sizeof start, 0) != sizeof start) start = static_cast<unsigned>(::getpid());
    const uid_t count = kLastId - kFirstId + 1;
    for (uid_t step = 0; step < count; ++step) {
        const uid_t id = kFirstId + (start + step) % count;
        struct stat info{};
        if (inUse.count(id) || HasAccount(id) ||
            ::stat((kServiceManagerIds + std::to_string(id)).c_str(), &info) == 0)
            continue;
        const int lock = LockId(folder, id);
        if (lock < 0) continue;
        return std::unique_ptr<CheckUser>(new CheckUser(folder, lock, id));
    }
    ::close(folder);
    why = "no user id of the range " + std::to_string(kFirstId) + "-" + std::to_string(kLastId) + " is free";
    return nullptr;
}

CheckUser::~CheckUser() {
    // Removed while still held: a run that opened it meanwhile sees it gone once it holds it.
    ::unlinkat(folder_, std::to_string(id_).c_str(), 0);
    ::close(lock_);
    ::close(folder_);
}

}  // namespace ondixcheck

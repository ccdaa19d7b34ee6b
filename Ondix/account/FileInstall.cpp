#include "account/FileInstall.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "account/DownloadedFiles.h"
#include "account/ServiceClient.h"

namespace {

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsFolder(const std::string& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Where the body waits for its checks: the target's folder, or while it is missing the nearest
// existing folder above it, not above the program folder. Empty when there is none.
std::string BodyFolderFor(const std::string& target, const std::string& programFolder) {
    std::string folder = ParentOf(target);
    while (!IsFolder(folder)) {
        if (folder.size() <= programFolder.size() || folder.compare(0, programFolder.size(), programFolder) != 0)
            return {};
        folder = ParentOf(folder);
    }
    return folder;
}

// As root: the owner the new file at `target` is given (that of the file it replaces, else that of
// its folder).
void GiveOwner(int descriptor, const std::string& target) {
    if (::geteuid() != 0) return;
    struct stat info{};
    if (::lstat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        if (::stat(ParentOf(target).c_str(), &info) != 0) return;
    if (info.st_uid != 0 || info.st_gid != 0) (void)::fchown(descriptor, info.st_uid, info.st_gid);
}

// The mode of the file it replaces (without set-id bits), else rw-r--r--.
mode_t ModeFor(const std::string& target) {
    struct stat info{};
    if (::lstat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return info.st_mode & 0777;
    return 0644;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_ino == b.st_ino && a.st_dev == b.st_dev; }

}  // namespace

int FilePercent(std::uint64_t received, std::uint64_t length) {
    if (length == 0) return 0;
    return static_cast<int>(static_cast<float>(received) / static_cast<float>(length) * 100.0f);
}

bool MakeFolders(const std::string& folder) {
    struct stat info{};
    if (::stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    if (folder.empty() || folder == "/") return false;
    const std::string parent = ParentOf(folder);
    if (!MakeFolders(parent)) return false;
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (::geteuid() == 0 && ::stat(parent.c_str(), &info) == 0 && (info.st_uid != 0 || info.st_gid != 0))
        (void)::lchown(folder.c_str(), info.st_uid, info.st_gid);
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

InstallOutcome InstallServiceFile(const FileToInstall& file, const InstallOptions& options) {
    const std::string bodyFolder = BodyFolderFor(file.target, file.programFolder);
    if (bodyFolder.empty()) return InstallOutcome::Failed;
    const std::string name = file.target.substr(file.target.find_last_of('/') + 1);
    const std::string temp = bodyFolder + "/" + name + ".tmp";
    // A stale temporary file, or anything planted at its name, goes; the new one is made afresh and
    // never opened through a link.
    ::unlink(temp.c_str());
    const int descriptor =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, ModeFor(file.target));
    if (descriptor < 0) return InstallOutcome::Failed;
    struct stat created{};
    ::fstat(descriptor, &created);

    DownloadRequest request;
    request.name = "getFile";
    request.fields = {ServiceField::Text("file_path", file.servicePath)};
    request.userAgent = options.userAgent;
    request.cancel = options.cancel;
    request.onProgress = options.onProgress;
    request.onHead = options.onHead;
    request.maxBytes = file.size ? *file.size : file.maxBytes;
    const DownloadResult result = DownloadToDescriptor(request, descriptor);
    if (result.status == 200 && result.contentLength && options.onBody) options.onBody(result.bodyWritten);

    auto fail = [&](InstallOutcome outcome) {
        ::close(descriptor);
        // Only the file made here is removed, not one that took its name meanwhile.
        struct stat now{};
        if (::lstat(temp.c_str(), &now) == 0 && SameFile(now, created)) ::unlink(temp.c_str());
        return outcome;
    };
    if (result.status != 200 || !result.contentLength || !result.bodyWritten) return fail(InstallOutcome::Failed);
    struct stat named{};
    if (::lstat(temp.c_str(), &named) != 0 || !SameFile(named, created)) {
        ::close(descriptor);
        return InstallOutcome::TemporaryMissing;
    }
    struct stat written{};
    if (::fstat(descriptor, &written) != 0) return fail(InstallOutcome::Failed);
    const auto bytes = static_cast<std::uint64_t>(written.st_size);
    if (bytes != *result.contentLength || (file.size && bytes != *file.size)) return fail(InstallOutcome::Failed);
    if (file.sha256 && FileSha256Hex("/proc/self/fd/" + std::to_string(descriptor)) != *file.sha256)
        return fail(InstallOutcome::Failed);
    if (file.contentCheck && !file.contentCheck(descriptor)) return fail(InstallOutcome::Failed);
    if (!file.mdt) return fail(InstallOutcome::Failed);
    // The body passed: now the folders it goes into may be made.
    if (!MakeFolders(ParentOf(file.target))) return fail(InstallOutcome::Failed);
    const struct timespec times[2] = {{0, UTIME_OMIT}, {*file.mdt, 0}};
    GiveOwner(descriptor, file.target);
    if (::futimens(descriptor, times) != 0 || ::fsync(descriptor) != 0) return fail(InstallOutcome::Failed);
    if (::close(descriptor) != 0) {
        ::unlink(temp.c_str());
        return InstallOutcome::Failed;
    }
    if (::rename(temp.c_str(), file.target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return InstallOutcome::Failed;
    }
    // The rename itself reaches the disk with the folder.
    const int folder = ::open(ParentOf(file.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return InstallOutcome::Installed;
}

#include "base/FileInstall.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/CheckedFolders.h"
#include "base/DownloadedFiles.h"
#include "base/ServiceClient.h"
#include "base/ServiceFiles.h"

namespace {

std::vector<std::string> Segments(const std::string& path) {
    std::vector<std::string> out;
    std::size_t start = 1;
    while (start <= path.size() && !path.empty()) {
        const std::size_t slash = path.find('/', start);
        out.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return out;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_ino == b.st_ino && a.st_dev == b.st_dev; }

// What lies at `temp` in the open folder goes, unless it is a folder (a link there is removed, not
// followed).
void RemoveTemporaryAt(int folder, const std::string& temp) {
    struct stat stale{};
    if (::fstatat(folder, temp.c_str(), &stale, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(stale.st_mode))
        ::unlinkat(folder, temp.c_str(), 0);
}

}  // namespace

std::string InstallTemporaryName(const std::string& name) { return name + ".ondix.tmp"; }

int FilePercent(std::uint64_t received, std::uint64_t length) {
    if (length == 0) return 0;
    return static_cast<int>(static_cast<float>(received) / static_cast<float>(length) * 100.0f);
}

void RemoveStaleTemporaries(int programFolder, const std::string& path, const std::string& name) {
    if (programFolder < 0 || !SafeJoin("/", path, name)) return;
    const std::string temp = InstallTemporaryName(name);
    FolderHandle folder(::fcntl(programFolder, F_DUPFD_CLOEXEC, 0));
    for (const std::string& segment : Segments(path)) {
        if (!folder) return;
        RemoveTemporaryAt(folder.fd(), temp);
        folder = OpenCheckedFolder(folder.fd(), segment, false);
    }
    if (folder) RemoveTemporaryAt(folder.fd(), temp);
}

InstallOutcome InstallServiceFile(const FileToInstall& file, const InstallOptions& options) {
    if (file.programFolder < 0 || !SafeJoin("/", file.path, file.name)) return InstallOutcome::Failed;
    // The folders that exist, from the program folder down; the body waits in the last of them.
    const std::vector<std::string> segments = Segments(file.path);
    std::vector<FolderHandle> folders;
    folders.emplace_back(::fcntl(file.programFolder, F_DUPFD_CLOEXEC, 0));
    if (!folders.back()) return InstallOutcome::Failed;
    for (const std::string& segment : segments) {
        FolderHandle next = OpenCheckedFolder(folders.back().fd(), segment, false);
        if (!next) {
            if (errno == ENOENT) break;
            return InstallOutcome::Refused;
        }
        folders.push_back(std::move(next));
    }
    const int bodyFolder = folders.back().fd();
    const bool targetFolderExists = folders.size() == segments.size() + 1;
    const std::string temp = InstallTemporaryName(file.name);

    // The new file takes the mode of the one it replaces (without set-id bits), else rw-r--r--.
    mode_t mode = 0644;
    struct stat old{};
    if (targetFolderExists && ::fstatat(bodyFolder, file.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(old.st_mode))
        mode = old.st_mode & 0777;
    // What an earlier attempt left at the temporary name goes (a link there is removed, not followed).
    RemoveTemporaryAt(bodyFolder, temp);
    // Read as well as written: the digest and the content check read back the bytes written.
    int descriptor = ::openat(bodyFolder, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (descriptor < 0) return InstallOutcome::Failed;
    struct stat created{};
    ::fstat(descriptor, &created);
    ::fchmod(descriptor, mode);  // whatever the umask

    auto fail = [&](InstallOutcome outcome) {
        if (descriptor >= 0) ::close(descriptor);
        // Only the file made here is removed, not one that took its name meanwhile.
        struct stat now{};
        if (::fstatat(bodyFolder, temp.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, created))
            ::unlinkat(bodyFolder, temp.c_str(), 0);
        return outcome;
    };

    DownloadRequest request;
    request.name = "getFile";
    request.fields = {ServiceField::Text("file_path", ServicePathOf(file.path, file.name))};
    request.userAgent = options.userAgent;
    request.cancel = options.cancel;
    request.onProgress = options.onProgress;
    request.onHead = options.onHead;
    request.maxBytes = file.size ? *file.size : file.maxBytes;
    const DownloadResult result = DownloadToDescriptor(request, descriptor);
    if (result.status == 200 && result.contentLength && options.onBody) options.onBody(result.bodyWritten);

    if (result.status != 200 || !result.contentLength || !result.bodyWritten) return fail(InstallOutcome::Failed);
    struct stat named{};
    if (::fstatat(bodyFolder, temp.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(named, created)) {
        ::close(descriptor);
        return InstallOutcome::TemporaryMissing;
    }
    struct stat written{};
    if (::fstat(descriptor, &written) != 0) return fail(InstallOutcome::Failed);
    const auto bytes = static_cast<std::uint64_t>(written.st_size);
    if (bytes != *result.contentLength || (file.size && bytes != *file.size)) return fail(InstallOutcome::Failed);
    if (file.sha256) {
        // Hexadecimal digits in either case name the same digest.
        const auto expected = NormalisedSha256(*file.sha256);
        if (!expected || DescriptorSha256Hex(descriptor) != *expected) return fail(InstallOutcome::Failed);
    }
    if (file.contentCheck && !file.contentCheck(descriptor)) return fail(InstallOutcome::Failed);
    // The body passed: now the folders it goes into may be made.
    for (std::size_t i = folders.size() - 1; i < segments.size(); ++i) {
        FolderHandle next = OpenCheckedFolder(folders.back().fd(), segments[i], true);
        if (!next) return fail(InstallOutcome::Failed);  // made meanwhile as something else
        folders.push_back(std::move(next));
    }
    const int targetFolder = folders.back().fd();
    const struct timespec times[2] = {{0, UTIME_OMIT}, {file.mdt, 0}};
    if (::futimens(descriptor, times) != 0 || ::fsync(descriptor) != 0) return fail(InstallOutcome::Failed);
    const int closing = descriptor;
    descriptor = -1;
    if (::close(closing) != 0) return fail(InstallOutcome::Failed);
    if (::renameat(bodyFolder, temp.c_str(), targetFolder, file.name.c_str()) != 0) return fail(InstallOutcome::Failed);
    // The rename itself reaches the disk with the folder.
    ::fsync(targetFolder);
    return InstallOutcome::Installed;
}

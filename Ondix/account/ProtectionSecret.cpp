/*
 * Keeps one random key in a file and hands its raw bytes to callers, with no copy held between
 * calls, so the file is the only state that threads and programs share. Reading opens the file
 * first and then judges the opened descriptor. Obtaining tries that read first; when it yields
 * nothing, it prepares the folder, writes a complete temporary file there and gives it the final
 * name by link, or by rename over a file that cannot be used. File failures come back as an empty
 * optional.
 */
#include "account/ProtectionSecret.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "platform/core/paths.h"

namespace {

constexpr std::size_t kSecretSize = 32;
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

std::string SecretFolder() {
    const std::string config = platform::paths()->configFolder();
    return config.empty() ? std::string() : config + "/Ondix";
}

// Creates the folder (and the configuration folder above it) for the user alone; a folder of ours
// that others may enter is closed to them.
bool MakeSecretFolder(const std::string& folder) {
    // mkdir makes one level at a time, so the parent goes first: for "/home/u/.config/Ondix" it is
    // "/home/u/.config". If a level above that is missing, the call fails.
    const std::string parent = folder.substr(0, folder.rfind('/'));
    if (::mkdir(parent.c_str(), kFolderMode) != 0 && errno != EEXIST) return false;
    if (::mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST) return false;
    struct stat st{};
    // EEXIST above also covers a plain file or a symbolic link of this name. lstat looks at the
    // link itself, so a link is refused even when it leads to a directory.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    // Any group or other bit counts: 0755 & 0077 leaves 0055, so the mode is set back to 0700.
    if ((st.st_mode & 0077) != 0 && ::chmod(folder.c_str(), kFolderMode) != 0) return false;
    return true;
}

bool WriteAll(int fd, const unsigned char* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        // A write may take fewer bytes than asked, so the loop continues from what is done. An
        // interrupted call is repeated; a result of zero ends in failure, which keeps the loop
        // from spinning.
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string ProtectionSecretPath() {
    const std::string folder = SecretFolder();
    return folder.empty() ? std::string() : folder + "/protection.key";
}

std::optional<std::string> ReadProtectionSecret() {
    const std::string path = ProtectionSecretPath();
    if (path.empty()) return std::nullopt;
    // O_NOFOLLOW refuses a link as the last path component. The checks below use fstat on this
    // descriptor, so they describe the very file that is read, even if the name is changed
    // meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st{};
    std::optional<std::string> secret;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0077) == 0 &&
        st.st_size == static_cast<off_t>(kSecretSize)) {
        std::string bytes(kSecretSize, '\0');
        std::size_t done = 0;
        while (done < kSecretSize) {
            const ssize_t n = ::read(fd, &bytes[done], kSecretSize - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        // A file that shrank after the size check ends the loop early; the partial bytes are wiped
        // and nothing is returned.
        if (done == kSecretSize) secret = std::move(bytes);
        else OPENSSL_cleanse(&bytes[0], bytes.size());
    }
    ::close(fd);
    return secret;
}

std::optional<std::string> ObtainProtectionSecret() {
    if (auto existing = ReadProtectionSecret()) return existing;
    const std::string folder = SecretFolder();
    if (folder.empty() || !MakeSecretFolder(folder)) return std::nullopt;
    const std::string path = ProtectionSecretPath();

    unsigned char fresh[kSecretSize];
    if (RAND_bytes(fresh, sizeof fresh) != 1) return std::nullopt;
    // The temporary file sits in the target's own folder because link and rename work only within
    // one file system.
    std::string temp = folder + "/.protection.key.XXXXXX";
    const int fd = ::mkstemp(&temp[0]);  // mode 0600
    if (fd < 0) {
        OPENSSL_cleanse(fresh, sizeof fresh);
        return std::nullopt;
    }
    // The data is flushed before the file gets its final name, so that name is not given to a
    // half-written secret.
    const bool written = ::fchmod(fd, kFileMode) == 0 && WriteAll(fd, fresh, sizeof fresh) && ::fsync(fd) == 0;
    ::close(fd);
    std::optional<std::string> secret;
    if (written) {
        // A new file only where there is none, so that two programs starting at once agree on one
        // secret; an unusable file in its place is replaced.
        if (::link(temp.c_str(), path.c_str()) == 0) {
            secret = std::string(reinterpret_cast<const char*>(fresh), sizeof fresh);
        } else if (errno == EEXIST) {
            // Another program was first: its secret is returned and the fresh one dropped, since
            // texts sealed with it must stay readable.
            secret = ReadProtectionSecret();
            if (!secret && ::rename(temp.c_str(), path.c_str()) == 0)
                secret = std::string(reinterpret_cast<const char*>(fresh), sizeof fresh);
        }
    }
    ::unlink(temp.c_str());
    OPENSSL_cleanse(fresh, sizeof fresh);
    return secret;
}

/*
 * Works out where downloads are kept, measures and hashes files there, and tests the texts the
 * service sends. The name, path and digest tests look only at the text and open no file. The
 * functions that read files report failure as an empty optional. FileSha256Hex opens and closes
 * the file around DescriptorSha256Hex, which does the hashing. MakeDownloadUrl joins its parts
 * unchecked, so IsSafeDownloadPath has to be asked first.
 */
#include "base/DownloadedFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

#include <openssl/evp.h>

#include "base/ServiceSettings.h"
#include "platform/core/paths.h"

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::string UserDataFolder() {
    const std::string data = platform::paths()->localAppDataFolder();
    return data.empty() ? std::string() : data + "/Ondix";
}

bool MakeUserDataFolder() {
    const std::string folder = UserDataFolder();
    if (folder.empty()) return false;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // This test alone decides the result, so a folder that was already there counts as success and
    // a plain file of that name does not.
    return std::filesystem::is_directory(folder, error);
}

std::optional<std::uint64_t> RegularFileSize(const std::string& path) {
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

std::optional<std::string> DescriptorSha256Hex(int descriptor) {
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    unsigned char buffer[1 << 16];
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(descriptor, buffer, sizeof buffer, offset);
        // A read broken off by a signal is repeated at the same offset, so no bytes are skipped or
        // hashed twice.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        if (EVP_DigestUpdate(context.get(), buffer, static_cast<std::size_t>(n)) != 1) return std::nullopt;
        offset += n;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return std::nullopt;
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // The high half comes first, so byte 0x0a becomes "0a" and the 32 bytes of a digest give
        // 64 digits.
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

std::optional<std::string> FileSha256Hex(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return std::nullopt;
    const auto digest = DescriptorSha256Hex(descriptor);
    ::close(descriptor);
    return digest;
}

bool IsSafeInstallerName(const std::string& name) {
    if (name.empty() || name.front() == '.') return false;
    // The unsigned type matters: std::isalnum is undefined for negative values. As "/" is not in
    // the set, a name cannot lead into another folder.
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '.' && c != '_' && c != '+' && c != '-') return false;
    const std::string lower = Lower(name);
    for (const char* own : {"ondix.ini", "items.json", "items.temp", "registry.ini"})
        if (lower == own) return false;
    return !EndsWith(lower, ".lock");
}

bool IsSafeDownloadPath(const std::string& path) {
    // "/" alone and "//a" are refused; "/a" is the shortest path that passes.
    if (path.size() < 2 || path[0] != '/' || path[1] == '/') return false;
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7f || c == '@' || c == '\\') return false;
    return true;
}

std::optional<std::string> NormalisedSha256(const std::string& text) {
    if (text.size() != 64) return std::nullopt;
    for (unsigned char c : text)
        if (!std::isxdigit(c)) return std::nullopt;
    return Lower(text);
}

std::string MakeDownloadUrl(const std::string& downloadPath) {
    // No separator is put in, as the path brings its own leading "/".
    return ReadServiceSettings().baseAddress + downloadPath;
}

/*
 * Answers questions about the machine and user by asking the system at the moment of the call:
 * environment variables, the password database, the user-dirs file, /proc and the host name. The
 * free helpers do the reading and turn a failure into an empty string, false or a fallback, and
 * the real back end combines them. Folder lookups all end in the home folder when nothing more
 * specific is set. Callers reach whichever back end sits in one process-wide slot; making the real
 * one does not install it.
 */
#include "platform/core/paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <vector>

#include "platform/core/backend.h"
#include "platform/fake/fake_paths.h"

namespace platform {

// The 39 bytes are the 38 characters of the form plus the terminating zero. The first two bytes of
// data4 form the fourth group and the other six the last.
std::string formatGuid(const Guid& g) {
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.data1), static_cast<unsigned>(g.data2),
                  static_cast<unsigned>(g.data3), g.data4[0], g.data4[1], g.data4[2], g.data4[3],
                  g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    return text;
}

namespace {

// An unset variable and one set to nothing look the same to callers.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// HOME wins over the password database, and "/" is the last resort, so the result is never empty.
// The entry's strings live in `buffer`, so pw_dir is copied into the returned string before the
// buffer goes.
std::string homeFolder() {
    std::string home = environment("HOME");
    if (!home.empty()) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_dir)
        return result->pw_dir;
    return "/";
}

// "/home/u//" becomes "/home/u", while "/" alone stays, since the loop stops at one character.
std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// An XDG base folder: the variable when it holds an absolute path (relative ones are invalid
// and ignored), else the folder under the home folder.
std::string xdgFolder(const char* variable, const char* underHome) {
    std::string value = environment(variable);
    if (!value.empty() && value[0] == '/') return withoutTrailingSlash(value);
    return withoutTrailingSlash(homeFolder()) + "/" + underHome;
}

// XDG_PICTURES_DIR from the user-dirs file: a line XDG_PICTURES_DIR="$HOME/Pictures" or
// XDG_PICTURES_DIR="/absolute/path".
std::string userDirsPictures() {
    std::ifstream in(xdgFolder("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
    std::string line, found;
    const std::string prefix = "XDG_PICTURES_DIR=";
    while (std::getline(in, line)) {
        auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, prefix.size(), prefix) != 0) continue;
        std::string value = line.substr(start + prefix.size());
        // The size check comes first because a lone quote would pass as both the opening and the
        // closing one.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
        value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0)
            value = withoutTrailingSlash(homeFolder()) + value.substr(5);
        else if (value.empty() || value[0] != '/')
            continue;
        found = value;  // the last valid line counts
    }
    // Stays empty when no line was valid, which tells picturesFolder() to use its default.
    return withoutTrailingSlash(found);
}

// A read may deliver fewer bytes than asked, so it repeats until `size` are in; on false the
// buffer may be partly filled.
bool randomBytes(std::uint8_t* out, size_t size) {
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, out + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return done == size;
}

// The file of the mapping that holds the main program's program headers, from /proc/self/maps;
// empty when none is found. Started through the dynamic loader ("ld-linux-x86-64.so.2 <program>"),
// /proc/self/exe names the loader, while the loader hands the program its own headers' address.
std::string mainProgramFile() {
    const unsigned long headers = ::getauxval(AT_PHDR);
    if (headers == 0) return {};
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        unsigned long start = 0, end = 0;
        int pathAt = 0;
        // %n is not counted in the result, so 2 means both addresses were read; pathAt stays 0 if
        // the line ends before the four skipped fields. The blank before %n moves it past the
        // padding to the path's first character.
        if (std::sscanf(line.c_str(), "%lx-%lx %*s %*s %*s %*s %n", &start, &end, &pathAt) < 2 || pathAt == 0)
            continue;
        // The end address is exclusive.
        if (headers < start || headers >= end) continue;
        const std::string path = line.substr(static_cast<size_t>(pathAt));
        return !path.empty() && path[0] == '/' ? path : std::string();
    }
    return {};
}

class SystemPaths : public Paths {
public:
    std::string executablePath() override {
        std::string program = mainProgramFile();
        if (!program.empty()) return program;
        std::vector<char> buffer(4096);
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        // readlink cuts a long path silently and adds no terminator, so a completely filled buffer
        // is treated as a failure.
        if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return {};
        return std::string(buffer.data(), static_cast<size_t>(n));
    }

    std::string programFolder() override {
        std::string exe = executablePath();
        auto slash = exe.rfind('/');
        if (slash == std::string::npos) return {};
        // "/opt/x/prog" gives "/opt/x"; "/prog" gives "/", as cutting at position 0 would leave
        // nothing.
        return slash == 0 ? "/" : exe.substr(0, slash);
    }

    std::string localAppDataFolder() override { return xdgFolder("XDG_DATA_HOME", ".local/share"); }

    std::string configFolder() override { return xdgFolder("XDG_CONFIG_HOME", ".config"); }

    std::string picturesFolder() override {
        std::string pictures = userDirsPictures();
        if (!pictures.empty()) return pictures;
        return withoutTrailingSlash(homeFolder()) + "/Pictures";
    }

    std::string computerName() override {
        char name[256] = {};
        // The last byte is held back and stays zero, so a name cut to fit still ends properly.
        if (::gethostname(name, sizeof name - 1) != 0) return {};
        return name;
    }

    Guid newGuid() override {
        std::uint8_t bytes[16];
        if (!randomBytes(bytes, sizeof bytes)) {
            std::random_device device;
            for (auto& b : bytes) b = static_cast<std::uint8_t>(device());
        }
        Guid g;
        // The first byte is the most significant, so bytes 12 34 56 78 print as 12345678 whatever
        // the machine's byte order.
        g.data1 = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) |
                  (std::uint32_t(bytes[2]) << 8) | bytes[3];
        g.data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
        // Version 4 (random) in the high nibble of the third field, variant 10xx in data4[0].
        g.data3 = static_cast<std::uint16_t>(((bytes[6] & 0x0F) | 0x40) << 8 | bytes[7]);
        // Keeps six random bits: FF becomes BF, so the fourth group always starts with 8, 9, A or
        // B.
        g.data4[0] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
        for (int i = 1; i < 8; ++i) g.data4[i] = bytes[8 + i];
        return g;
    }
};

// Made on first use and never deleted, so it remains usable by code that runs while static objects
// are being destroyed.
BackendSlot<Paths, FakePaths>& pathsSlot() {
    static auto* slot = new BackendSlot<Paths, FakePaths>;
    return *slot;
}

}  // namespace

std::shared_ptr<Paths> paths() { return pathsSlot().get(); }
void setPaths(std::shared_ptr<Paths> backend) { pathsSlot().set(std::move(backend)); }

std::shared_ptr<Paths> makeSystemPaths() { return std::make_shared<SystemPaths>(); }

}  // namespace platform

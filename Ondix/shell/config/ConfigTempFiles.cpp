#include "ConfigTempFiles.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cctype>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

const std::string kPrefix = "Ondix.ini.";
const std::string kSuffix = ".tmp";

bool allDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// The process id in a name "Ondix.ini.<pid>-<n>.tmp"; nothing for any other name.
std::optional<pid_t> writerOf(const std::string& name) {
    if (name.size() <= kPrefix.size() + kSuffix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0 ||
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
        return std::nullopt;
    const std::string middle = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    const std::size_t dash = middle.find('-');
    if (dash == std::string::npos || !allDigits(middle.substr(0, dash)) || !allDigits(middle.substr(dash + 1)) ||
        dash > 9)
        return std::nullopt;
    const long pid = std::stol(middle.substr(0, dash));
    if (pid <= 0) return std::nullopt;
    return static_cast<pid_t>(pid);
}

std::optional<long long> bootTime() {
    std::ifstream in("/proc/stat");
    std::string word;
    long long seconds = 0;
    while (in >> word)
        if (word == "btime" && in >> seconds) return seconds;
    return std::nullopt;
}

// When the process carrying `pid` started, in seconds since the epoch; nothing when no live
// process carries it (an ended one waiting for its parent counts as gone).
std::optional<long long> startOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    const std::size_t close = line.rfind(')');  // the command name may hold blanks and parentheses
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(close + 1));
    std::string state;
    fields >> state;
    if (state == "Z" || state == "X") return std::nullopt;
    std::string skipped;
    for (int field = 4; field < 22; ++field) fields >> skipped;  // to field 22, the start time
    unsigned long long ticks = 0;
    const std::optional<long long> boot = bootTime();
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    // A live process whose start cannot be told is taken for the writer.
    if (!(fields >> ticks) || !boot || perSecond <= 0) return 0;
    return *boot + static_cast<long long>(ticks / static_cast<unsigned long long>(perSecond));
}

bool writerIsGone(pid_t pid, const struct stat& file) {
    const std::optional<long long> started = startOf(pid);
    if (!started) return true;
    // The boot time is known to the second: a process that started clearly after the file's last
    // change cannot have written it.
    return *started > static_cast<long long>(file.st_mtim.tv_sec) + 2;
}

}  // namespace

int RemoveStaleConfigTempFiles(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const std::optional<pid_t> writer = writerOf(name);
        if (!writer || *writer == ::getpid()) continue;
        const std::string path = folder + "/" + name;
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (writerIsGone(*writer, st) && ::unlink(path.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

#include "AutostartEntry.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "UserFolders.h"
#include "platform/core/paths.h"

namespace {

std::string ConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config";
    return std::string();
}

// One argument of an Exec line: in double quotes, with the four reserved characters escaped, then
// every backslash doubled for the desktop entry's string escapes, and "%" doubled (field codes).
std::string QuotedExecArgument(const std::string& argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string escaped;
    for (char c : quoted) {
        if (c == '\\') escaped += "\\\\";
        else if (c == '%') escaped += "%%";
        else escaped += c;
    }
    return escaped;
}

}  // namespace

std::string AutostartEntryPath() {
    const std::string home = ConfigHome();
    return home.empty() ? std::string() : home + "/autostart/Ondix.desktop";
}

std::string MakeAutostartEntry(const std::string& programPath) {
    if (programPath.empty() || programPath[0] != '/') return std::string();
    if (programPath.find_first_of("\r\n") != std::string::npos) return std::string();
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Ondix\n"
           "Exec=" + QuotedExecArgument(programPath) + " --ease-of-access\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

void SetAutostartEntry(bool on) {
    const std::string path = AutostartEntryPath();
    if (path.empty()) return;
    if (!on) {
        ::unlink(path.c_str());
        return;
    }
    const std::string entry = MakeAutostartEntry(platform::paths()->executablePath());
    if (entry.empty()) return;
    const std::string folder = path.substr(0, path.rfind('/'));
    if (!MakeUserFolders(folder)) return;
    // Written beside the entry and renamed over it, so a reader never sees half an entry.
    const std::string temporary = path + ".new";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return;
    const bool written = std::fwrite(entry.data(), 1, entry.size(), file) == entry.size();
    if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0)
        ::unlink(temporary.c_str());
}

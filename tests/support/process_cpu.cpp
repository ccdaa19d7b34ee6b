/*
 * Measures CPU time as user plus system seconds, from getrusage for this process and from /proc
 * for another. XServerPid finds the display server's id, which can be passed to ProcessCpuSeconds.
 * The figures are running totals, so a CPU share needs two readings and the time between them.
 */
#include "process_cpu.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace testsupport {

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ProcessCpuSeconds(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may itself contain blanks or parentheses, so the last ")" marks its end.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long user = 0, system = 0;
    // The text after the name starts at field 3; fields 14 and 15 are user and system time in
    // clock ticks.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stoul(field);
        if (i == 15) system = std::stoul(field);
    }
    // At 100 ticks per second, 250 user and 50 system ticks give 3.0.
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

long XServerPid() {
    const char* display = std::getenv("DISPLAY");
    if (!display) return 0;
    std::string number = display;
    const auto colon = number.find(':');
    if (colon == std::string::npos) return 0;
    // Drops the host, then the screen: "localhost:1.0" becomes ":1".
    number = number.substr(colon);
    if (const auto dot = number.find('.'); dot != std::string::npos) number.resize(dot);
    DIR* proc = opendir("/proc");
    if (!proc) return 0;
    long found = 0;
    while (dirent* entry = readdir(proc)) {
        // Names such as "self" parse as 0 and are skipped.
        const long pid = std::strtol(entry->d_name, nullptr, 10);
        if (pid <= 0) continue;
        std::ifstream in("/proc/" + std::string(entry->d_name) + "/cmdline");
        const std::string command((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::istringstream args(command);
        std::string first, arg;
        std::getline(args, first, '\0');
        if (first.find("Xvfb") == std::string::npos && first.find("Xorg") == std::string::npos) continue;
        // A server started without the display number among its arguments is not found; of several
        // matches the last one read wins.
        while (std::getline(args, arg, '\0'))
            if (arg == number) found = pid;
    }
    closedir(proc);
    return found;
}

}  // namespace testsupport

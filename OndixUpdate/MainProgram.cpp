#include "MainProgram.h"

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>
#include <vector>

extern char** environ;

std::string MainProgramPath(const std::string& programFolder) { return programFolder + "/Ondix"; }

platform::ProcessId FindMainProgramToStop(const std::string& programFolder, platform::UserId user) {
    const std::string image = MainProgramPath(programFolder);
    const platform::ProcessId self = platform::processes()->currentProcessId();
    for (const platform::ProcessInfo& process : platform::processes()->list())
        if (process.id != self && process.user == user && process.imagePath == image) return process.id;
    return 0;
}

bool StopMainProgram(const std::string& programFolder, platform::UserId user, std::chrono::milliseconds wait) {
    const platform::ProcessId id = FindMainProgramToStop(programFolder, user);
    if (id == 0) return true;
    platform::processes()->terminate(id);
    const auto end = std::chrono::steady_clock::now() + wait;
    while (platform::processes()->exists(id)) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

namespace {

// Everything the child needs, made before the fork: after it only async-signal-safe calls follow.
struct UserStart {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
    std::vector<std::string> environment;
};

bool PrepareUserStart(uid_t uid, UserStart& start) {
    struct passwd entry{};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
    start.uid = uid;
    start.gid = entry.pw_gid;
    int count = 64;
    start.groups.resize(count);
    if (::getgrouplist(entry.pw_name, entry.pw_gid, start.groups.data(), &count) < 0) {
        start.groups.resize(count);
        if (::getgrouplist(entry.pw_name, entry.pw_gid, start.groups.data(), &count) < 0) return false;
    }
    start.groups.resize(count);
    const std::string home = entry.pw_dir ? entry.pw_dir : "/";
    const std::string name = entry.pw_name;
    for (char** e = environ; *e; ++e) {
        const std::string variable = *e;
        const std::string key = variable.substr(0, variable.find('='));
        // The elevation's own variables and root's names stay behind.
        if (key == "HOME" || key == "USER" || key == "LOGNAME" || key == "PKEXEC_UID" || key == "SUDO_UID" ||
            key == "SUDO_GID" || key == "SUDO_USER" || key == "SUDO_COMMAND")
            continue;
        start.environment.push_back(variable);
    }
    start.environment.push_back("HOME=" + home);
    start.environment.push_back("USER=" + name);
    start.environment.push_back("LOGNAME=" + name);
    return true;
}

}  // namespace

bool RestartMainProgram(const std::string& programFolder, platform::UserId user) {
    const std::string path = MainProgramPath(programFolder);
    if (::geteuid() != 0 || user == 0) return platform::processes()->start(path, {"--noupdate"}, false) != 0;
    UserStart start;
    if (!PrepareUserStart(user, start)) return false;
    std::vector<char*> envp;
    for (std::string& e : start.environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string argument = "--noupdate";
    char* argv[] = {const_cast<char*>(path.c_str()), argument.data(), nullptr};
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::setsid();
        if (::setgroups(start.groups.size(), start.groups.data()) != 0 || ::setgid(start.gid) != 0 ||
            ::setuid(start.uid) != 0 || ::getuid() == 0)
            ::_exit(127);
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    return true;
}

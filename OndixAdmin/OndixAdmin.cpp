// OndixAdmin: the part of the system that writes what only an administrator may write: the service's
// files in the program folder, the settings copy beside the program and the machine's sign-in-screen
// list. Where the user may not write there, the updater and the settings window start it elevated
// (pkexec names this program in its prompt); elsewhere it runs as the user, the same way.
//
// It has no window and no translations, runs with an environment of its own (none of its caller's
// variables, root's home), reads nothing in the user's folders (as root it refuses a program folder
// that anyone but root may change) and takes its job from its command line and its standard input:
//   OndixAdmin install               requests of InstallProtocol.h, one per line, until the input ends
//   OndixAdmin copy-settings <mode>  the settings copy's bytes on its input, written to
//                                    <program folder>/Ondix.ini with the (octal) mode of the source
//   OndixAdmin logon-true|logon-false  the program added to or removed from the machine's list
// Exit code 1 when the job succeeded, 2 otherwise (an elevation helper's own codes are 126 and 127).
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "InstallTask.h"
#include "MachineTasks.h"
#include "platform/core/paths.h"
#include "platform/core/registry.h"

namespace {

constexpr int kFailed = 2;

// Replaces the environment by one of our own. The test authority of the service stand-in is kept:
// an elevation helper never hands it through, so it reaches a root run only from root itself.
void UseOwnEnvironment() {
    std::string trust;
    if (const char* file = std::getenv("ONDIX_TEST_CA_FILE")) trust = file;
    ::clearenv();
    const struct passwd* entry = ::getpwuid(::geteuid());
    ::setenv("HOME", entry && entry->pw_dir ? entry->pw_dir : "/", 1);
    ::setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
    if (!trust.empty()) ::setenv("ONDIX_TEST_CA_FILE", trust.c_str(), 1);
}

// As root it works only in a program folder that root alone may change: one a user controls could
// hold links, FIFOs or files of the user's, which root would then read, follow or make.
bool MayWorkIn(const std::string& programFolder) {
    if (::geteuid() != 0) return true;  // a plain start: the user's own rights
    struct stat info{};
    return ::lstat(programFolder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == 0 &&
           (info.st_mode & S_IWOTH) == 0 && ((info.st_mode & S_IWGRP) == 0 || info.st_gid == 0);
}

// The task's outcome, ending the process without its exit handlers: the HTTP library's threads may
// still be closing a connection, which then waits for ever on a lock of the TLS library's cleanup.
int RunTask(int argc, char** argv) {
    UseOwnEnvironment();
    ::umask(022);
    if (::chdir("/") != 0) return kFailed;
    // A caller that went away is seen as a failed write, not as a signal.
    ::signal(SIGPIPE, SIG_IGN);
    platform::setPaths(platform::makeSystemPaths());
    platform::setRegistry(platform::makeSystemRegistry());
    const std::string programFolder = platform::paths()->programFolder();
    if (argc < 2 || programFolder.empty() || !MayWorkIn(programFolder)) return kFailed;
    const std::string task = argv[1];
    if (task == "install" && argc == 2) return RunInstallTask(programFolder);
    if (task == "copy-settings" && argc == 3) return RunSettingsCopyTask(programFolder, argv[2]);
    if ((task == "logon-true" || task == "logon-false") && argc == 2) return RunSignInScreenTask(task == "logon-true");
    return kFailed;
}

}  // namespace

int main(int argc, char** argv) {
    const int code = RunTask(argc, argv);
    std::fflush(nullptr);
    ::_exit(code);
}

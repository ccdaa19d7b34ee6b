// OndixAdmin: the part of the system that writes what only an administrator may write: the service's
// files in the program folder, the settings copy beside the program and the machine's sign-in-screen
// list. Where the user may not write there, the updater and the settings window start it elevated
// (pkexec names this program in its prompt); elsewhere it runs as the user, the same way.
//
// It has no window and no translations, runs with an environment of its own (none of its caller's
// variables, root's home) and reads nothing in the user's folders. It opens the program folder once
// (CheckedFolders.h: as root, every folder from "/" down to it must be root's alone, else it says
// why on its standard error and does nothing) and takes every later step relative to it; the
// machine's settings (registry.ini there) are read once, through it, and only when root's alone.
// Its tasks run one at a time: each holds OndixAdmin.lock in the program folder (a file only its
// owner may open) and waits at most 30 s for the one before it, else it says so and does nothing.
// Its job comes from its command line and its standard input:
//   OndixAdmin install               requests of InstallProtocol.h, one per line, until the input ends
//   OndixAdmin copy-settings <mode>  the settings copy's bytes on its input, written to
//                                    <program folder>/Ondix.ini with the (octal) mode of the source
//   OndixAdmin logon-true|logon-false  the program added to or removed from the machine's list
// Exit code 1 when the job succeeded, 2 otherwise (an elevation helper's own codes are 126 and 127).
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "InstallTask.h"
#include "MachineTasks.h"
#include "RecognitionData.h"
#include "base/CheckedFolders.h"
#include "platform/core/owner_lock.h"
#include "platform/core/paths.h"
#include "platform/core/registry.h"

namespace {

constexpr int kFailed = 2;
// The tasks' lock in the program folder, and the longest a task waits for the one before it.
constexpr const char* kTaskLockName = "OndixAdmin.lock";
constexpr std::chrono::seconds kTaskLockWait{30};

// The test build (ONDIX_ADMIN_TEST_BUILD, made for the test suite only) honours the test authority
// of the service stand-in also as root; the shipped program honours it only when it runs with its
// user's own rights, where it trusts nothing its user could not trust anyway.
#ifdef ONDIX_ADMIN_TEST_BUILD
constexpr bool kTestBuild = true;
#else
constexpr bool kTestBuild = false;
#endif

#ifdef ONDIX_ADMIN_TEST_BUILD
// The test build notes who ran each check of a language file: the credential and limit lines of its
// /proc entry, appended to "check-record" in the program folder, where the test reads them.
void RecordCheck(int programFolder, pid_t pid) {
    std::string record;
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream status(proc + "/status"), limits(proc + "/limits");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Uid:", 0) == 0 || line.rfind("Gid:", 0) == 0 || line.rfind("Groups:", 0) == 0 ||
            line.rfind("NoNewPrivs:", 0) == 0)
            record += line + "\n";
    for (std::string line; std::getline(limits, line);)
        if (line.rfind("Max address space", 0) == 0) record += line + "\n";
    const int fd = ::openat(programFolder, "check-record", O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (::write(fd, record.data(), record.size()) < 0) {
    }
    ::close(fd);
}

// The test build takes the longest time of a check, in seconds, from "check-time" in the program
// folder when the test put one there.
void UseTestCheckTime(int programFolder) {
    const int fd = ::openat(programFolder, "check-time", O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    char text[16] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    const int seconds = n > 0 ? std::atoi(text) : 0;
    if (seconds > 0) SetRecognitionCheckTime(std::chrono::seconds(seconds));
}
#endif

// Replaces the environment by one of our own.
void UseOwnEnvironment() {
    std::string trust;
    const char* file = std::getenv("ONDIX_TEST_CA_FILE");
    if (file && (kTestBuild || ::geteuid() != 0)) trust = file;
    ::clearenv();
    const struct passwd* entry = ::getpwuid(::geteuid());
    ::setenv("HOME", entry && entry->pw_dir ? entry->pw_dir : "/", 1);
    ::setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
    if (!trust.empty()) ::setenv("ONDIX_TEST_CA_FILE", trust.c_str(), 1);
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
    if (argc < 2) return kFailed;
    std::string refusal;
    const FolderHandle programFolder = OpenProgramFolder(platform::paths()->programFolder(), refusal);
    if (!programFolder) {
        std::fprintf(stderr, "OndixAdmin: %s; nothing was done.\n", refusal.c_str());
        return kFailed;
    }
    platform::setRegistry(platform::makeFolderRegistry(programFolder.fd(), "registry.ini", MayTrust));
    // One task at a time in the folder, on a lock file only this program's user may open: a lock
    // another user could open, such as the folder itself, would let that user stall every task.
    const platform::OwnerOnlyLock lock(programFolder.fd(), kTaskLockName, kTaskLockWait);
    if (!lock.held()) {
        if (lock.state() == platform::OwnerOnlyLock::State::Busy)
            std::fprintf(stderr, "OndixAdmin: another task was still at work in the program folder after %d s; "
                                 "nothing was done.\n",
                         static_cast<int>(kTaskLockWait.count()));
        else
            std::fprintf(stderr, "OndixAdmin: cannot make or lock the file '%s' in the program folder; "
                                 "nothing was done.\n",
                         kTaskLockName);
        return kFailed;
    }
#ifdef ONDIX_ADMIN_TEST_BUILD
    const int folder = programFolder.fd();
    SetRecognitionCheckObserver([folder](pid_t pid) { RecordCheck(folder, pid); });
    UseTestCheckTime(folder);
#endif
    const std::string task = argv[1];
    if (task == "install" && argc == 2) return RunInstallTask(programFolder.fd());
    if (task == "copy-settings" && argc == 3) return RunSettingsCopyTask(programFolder.fd(), argv[2]);
    if ((task == "logon-true" || task == "logon-false") && argc == 2) return RunSignInScreenTask(task == "logon-true");
    return kFailed;
}

}  // namespace

int main(int argc, char** argv) {
    const int code = RunTask(argc, argv);
    std::fflush(nullptr);
    ::_exit(code);
}

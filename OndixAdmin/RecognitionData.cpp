#include "RecognitionData.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "OndixHelper/check/CheckJobs.h"
#include "OndixHelper/check/CheckProgram.h"
#include "OndixHelper/check/RecognitionDataGate.h"
#include "base/CheckedFolders.h"

namespace {

static_assert(kRecognitionDataMaxBytes == ondixcheck::kRecognitionDataMaxBytes, "the check reads what may come");

// Loading the largest language files takes a few seconds on a busy machine.
constexpr std::chrono::seconds kCheckTime{120};
// The bytes are held twice while they load (the input read whole, the engine's copy).
constexpr std::uint64_t kCheckMemoryLimit = ondixcheck::kRecognitionCheckMemoryLimit + 2 * kRecognitionDataMaxBytes;

std::function<void(pid_t)>& Observer() {
    static std::function<void(pid_t)> observer;
    return observer;
}

// Who runs the check when this process is root: nobody, else the traditional id of nobody.
ondixcheck::CheckCredentials Nobody() {
    const struct passwd* entry = ::getpwnam("nobody");
    if (entry && entry->pw_uid != 0 && entry->pw_gid != 0) return {entry->pw_uid, entry->pw_gid};
    return {65534, 65534};
}

// OndixCheck of the program folder, opened for running it; -1 when it is missing, not a regular
// file or (as root) not root's alone.
int OpenCheckProgram(int programFolder) {
    const int fd = ::openat(programFolder, ondixcheck::kCheckProgramName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return -1;
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !MayTrust(fd, info)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

void SetRecognitionCheckObserver(std::function<void(pid_t)> observer) { Observer() = std::move(observer); }

bool IsRecognitionData(int descriptor, int programFolder) {
    // Opened anew for reading: the descriptor may be open for writing only. The check reads this
    // descriptor, never a path.
    const int fd = ::open(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info{};
    const bool fits = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
                      static_cast<unsigned long long>(info.st_size) <= kRecognitionDataMaxBytes;
    const int program = fits ? OpenCheckProgram(programFolder) : -1;
    if (fits && program < 0)
        std::fprintf(stderr, "OndixAdmin: %s is missing from the program folder or not root's alone; the language "
                             "file cannot be checked and is not installed.\n",
                     ondixcheck::kCheckProgramName);
    bool loads = false;
    if (program >= 0) {
        ondixcheck::CheckCommand command;
        command.programFd = program;
        command.args = {"recognition-data-input"};
        command.inputFd = fd;
        command.memoryLimit = kCheckMemoryLimit;
        command.ownEnvironment = true;
        if (::geteuid() == 0) command.runAs = Nobody();
        command.onEnded = Observer();
        loads = ondixcheck::RunCheck(command, kCheckTime).exitedWith(ondixcheck::kCheckPassed);
        ::close(program);
    }
    ::close(fd);
    return loads;
}

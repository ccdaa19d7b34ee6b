#include "RecognitionData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "OndixHelper/check/CheckJobs.h"
#include "OndixHelper/check/CheckProgram.h"
#include "OndixHelper/check/CheckUser.h"
#include "OndixHelper/check/RecognitionDataGate.h"
#include "base/CheckedFolders.h"

namespace {

static_assert(kRecognitionDataMaxBytes == ondixcheck::kRecognitionDataMaxBytes, "the check reads what may come");

// Loading the largest language files takes a few seconds on a busy machine.
std::chrono::milliseconds checkTime = std::chrono::seconds(120);

std::function<void(pid_t)>& Observer() {
    static std::function<void(pid_t)> observer;
    return observer;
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

void SetRecognitionCheckTime(std::chrono::milliseconds time) { checkTime = time; }

bool IsRecognitionData(int descriptor, int programFolder) {
    // Opened anew for reading: the descriptor may be open for writing only. The check reads this
    // descriptor, never a path.
    const int fd = ::open(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info{};
    const bool fits = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
                      static_cast<unsigned long long>(info.st_size) <= kRecognitionDataMaxBytes;
    int program = fits ? OpenCheckProgram(programFolder) : -1;
    if (fits && program < 0)
        std::fprintf(stderr, "OndixAdmin: %s is missing from the program folder or not root's alone; the language "
                             "file cannot be checked and is not installed.\n",
                     ondixcheck::kCheckProgramName);
    // As root, a user of its own for this run, which no other process has and nobody can become.
    std::unique_ptr<ondixcheck::CheckUser> user;
    if (program >= 0 && ::geteuid() == 0) {
        std::string why;
        user = ondixcheck::CheckUser::Take(why);
        if (!user) {
            std::fprintf(stderr, "OndixAdmin: %s; the language file cannot be checked and is not installed.\n",
                         why.c_str());
            ::close(program);
            program = -1;
        }
    }
    bool loads = false;
    if (program >= 0) {
        ondixcheck::CheckCommand command;
        command.programFd = program;
        command.args = {"recognition-data-input"};
        command.inputFd = fd;
        command.memoryLimit = ondixcheck::kRecognitionInputCheckMemoryLimit;
        command.ownEnvironment = true;
        if (user) command.runAs = ondixcheck::CheckCredentials{user->uid(), user->gid()};
        command.onEnded = Observer();
        // A check that ran out of time (killed) is no pass: the file is refused.
        loads = ondixcheck::RunCheck(command, checkTime).exitedWith(ondixcheck::kCheckPassed);
        ::close(program);
    }
    ::close(fd);
    return loads;
}

// OndixCheck, the small program beside the helper library that tries in a process of its own what
// can end a process when it fails inside a library: an assertion in PortAudio's device listing, an
// assertion in tesseract's loading of language data. An abort there ends only the check; the
// caller learns the outcome from how the check ended.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ondixcheck {

inline constexpr const char kCheckProgramName[] = "OndixCheck";

// What OndixCheck's jobs exit with.
inline constexpr int kCheckPassed = 0;
inline constexpr int kCheckFailedCleanly = 1;  // the library reported a failure and returned
inline constexpr int kCheckNoAudioDevice = 3;  // PortAudio starts, but there is no output device
// What the started child exits with when it cannot become the check (a job never does).
inline constexpr int kCheckNotStarted = 127;

// Whether a check's memory limit is applied. Not in the sanitized builds, whose run-time reserves
// terabytes of address space for its shadow memory at every start.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kCheckMemoryLimited = false;
#else
inline constexpr bool kCheckMemoryLimited = true;
#endif

// How a check ended.
struct CheckResult {
    enum class Status {
        Exited,   // `exitCode` holds its exit code
        Crashed,  // ended by a signal (an abort), or killed for overrunning its time
        NotRun,   // the program is missing or could not be started
    };
    Status status = Status::NotRun;
    int exitCode = -1;
    bool overran = false;  // Crashed because it was killed at the end of its time

    bool exitedWith(int code) const { return status == Status::Exited && exitCode == code; }
};

// The user and group a check runs as, when its caller is root.
struct CheckCredentials {
    uid_t uid = 0;
    gid_t gid = 0;
};

// How a check is started.
struct CheckCommand {
    std::string folder;   // "<folder>/OndixCheck" is run (when programFd is not given)
    int programFd = -1;   // or the program open on this descriptor, run without a path
    std::vector<std::string> args;
    int inputFd = -1;     // its standard input (the caller keeps it); /dev/null when not given
    // The most address space it may take (RLIMIT_AS, where kCheckMemoryLimited); 0 leaves the
    // caller's limit.
    std::uint64_t memoryLimit = 0;
    // Root drops to this user (no supplementary groups, no new privileges) before the program runs,
    // and runs a copy of it that this user may not read, so that it cannot be traced or read.
    std::optional<CheckCredentials> runAs;
    bool ownEnvironment = false;  // an empty environment instead of the caller's
    // Given the child's process id once it ended, before it is reaped (its /proc entry still there).
    std::function<void(pid_t)> onEnded;
};

// Runs the check without a shell and waits at most `timeout` (then kills it, and waits a few seconds
// at most for it to go). It runs in a session of its own, without a controlling terminal. Its
// output is /dev/null; it holds no descriptor of its caller but its input. It ends when the thread
// that started it ends, also when the caller's process is killed.
CheckResult RunCheck(const CheckCommand& command, std::chrono::milliseconds timeout);

// Runs "<folder>/OndixCheck" with `args` (input /dev/null, the caller's limits and environment).
CheckResult RunCheck(const std::string& folder, const std::vector<std::string>& args,
                     std::chrono::milliseconds timeout);

// The real folder (symbolic links resolved) of the program or library that holds `address`; empty
// when it cannot be told.
std::string FolderHolding(const void* address);

}  // namespace ondixcheck

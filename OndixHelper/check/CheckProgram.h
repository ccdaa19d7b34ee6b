// OndixCheck, the small program beside the helper library that tries in a process of its own what
// can end a process when it fails inside a library: an assertion in PortAudio's device listing, an
// assertion in tesseract's loading of language data. An abort there ends only the check; the
// caller learns the outcome from how the check ended.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace ondixcheck {

inline constexpr const char kCheckProgramName[] = "OndixCheck";

// What OndixCheck's jobs exit with.
inline constexpr int kCheckPassed = 0;
inline constexpr int kCheckFailedCleanly = 1;  // the library reported a failure and returned
inline constexpr int kCheckNoAudioDevice = 3;  // PortAudio starts, but there is no output device

// How a check ended.
struct CheckResult {
    enum class Status {
        Exited,   // `exitCode` holds its exit code
        Crashed,  // ended by a signal (an abort), or killed for overrunning its time
        NotRun,   // the program is missing or could not be started
    };
    Status status = Status::NotRun;
    int exitCode = -1;

    bool exitedWith(int code) const { return status == Status::Exited && exitCode == code; }
};

// Runs "<folder>/OndixCheck" with `args`, without a shell, and waits at most `timeout` (then kills
// it). Its input and output are /dev/null.
CheckResult RunCheck(const std::string& folder, const std::vector<std::string>& args,
                     std::chrono::milliseconds timeout);

// The real folder (symbolic links resolved) of the program or library that holds `address`; empty
// when it cannot be told.
std::string FolderHolding(const void* address);

}  // namespace ondixcheck

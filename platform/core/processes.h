// Processes: the list of running processes, ending one, starting programs (waited for or not, with
// or without elevation) and opening a file or address with the desktop's default handler.
//
// Programs are started without a shell: the arguments go to the program one by one, exactly as
// given, and nothing in them is interpreted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

using ProcessId = std::int32_t;   // 0 is no process
using UserId = std::uint32_t;

struct ProcessInfo {
    ProcessId id = 0;
    std::string imagePath;  // full path of the executable; empty when it cannot be read (another
                            // user's process, a kernel thread)
    UserId user = 0;        // the real user id of the process
};

// The outcome of startAndWait().
struct RunResult {
    enum class Status {
        Exited,           // the program ended on its own; exitCode holds its exit code (0..255)
        NoExitCode,       // the program ran but left no exit code (ended by a signal)
        StartFailed,      // the program could not be started (missing, not executable)
        ElevationFailed,  // elevation was refused, failed, or is not available here
    };
    Status status = Status::StartFailed;
    int exitCode = -1;  // meaningful only for Exited

    bool exited() const { return status == Status::Exited; }
    bool exitedWith(int code) const { return exited() && exitCode == code; }
};

class Processes {
public:
    virtual ~Processes() = default;

    // Every running process (zombies left out), in ascending id order.
    virtual std::vector<ProcessInfo> list() = 0;

    // True while the process exists, also when we may not signal it; false once it has ended.
    virtual bool exists(ProcessId id) = 0;

    // Ends the process at once (without its children). False when it cannot be ended.
    virtual bool terminate(ProcessId id) = 0;

    // Starts a program and returns without waiting; the id of the new process, 0 on failure.
    // `hidden` asks for no window where the platform has such a choice.
    virtual ProcessId start(const std::string& path, const std::vector<std::string>& args,
                            bool hidden) = 0;

    // Starts a program, waits for it to end and returns its exit code. With `elevated` the
    // program runs with administrator rights: a plain start when we already have them, else
    // through the system's elevation prompt.
    virtual RunResult startAndWait(const std::string& path, const std::vector<std::string>& args,
                                   bool elevated) = 0;

    // Opens a file or address with the desktop's default handler. The caller decides what may
    // be opened. False when no handler could open it.
    virtual bool openWithDefaultHandler(const std::string& target) = 0;

    virtual ProcessId currentProcessId() = 0;
    virtual UserId currentUserId() = 0;
    virtual std::string executablePath() = 0;  // full path of the running program
};

// The installed back end (the fake until one is installed) and its set function.
std::shared_ptr<Processes> processes();
void setProcesses(std::shared_ptr<Processes> backend);

// How the real back end elevates a program.
struct ElevationSettings {
    std::string helper = "/usr/bin/pkexec";  // runs "helper program args..." with root rights
    bool useHelperWhenRoot = false;          // tests: go through the helper even as root
};

// The real back end over /proc, posix_spawn, the elevation helper and xdg-open.
std::shared_ptr<Processes> makeSystemProcesses(ElevationSettings elevation = {});

}  // namespace platform

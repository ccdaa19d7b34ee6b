// Processes: the list of running processes, ending one, starting programs (waited for or not, with
// or without elevation, or with pipes on their standard input and output) and opening a file or
// address with the desktop's default handler.
//
// Programs are started without a shell: the arguments go to the program one by one, exactly as
// given, and nothing in them is interpreted. A started program gets none of our descriptors beyond
// its standard input, output and error.
//
// Elevation starts the named program itself through the elevation helper (pkexec), which asks for
// the administrator's password naming that program, and starts it as root with an environment of
// its own: nothing of ours is handed through. A program started that way must take everything it
// needs from its command line or its standard input.
#pragma once

#include <chrono>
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

// A program started with pipes on its standard input and output (its standard error is ours).
// Used by one thread at a time.
class ChildProcess {
public:
    enum class ReadStatus { Line, TimedOut, Ended };

    // Ends its input and waits for the program to end.
    virtual ~ChildProcess() = default;

    // Writes all of `bytes` to its input; false when it no longer reads.
    virtual bool write(const std::string& bytes) = 0;
    // Ends its input: the program reads the end of it.
    virtual void closeInput() = 0;
    // The next line of its output, without the newline, waiting at most `timeout`. Ended when its
    // output has ended (also after a line longer than `maxLength`, whose rest is not read).
    virtual ReadStatus readLine(std::string& line, std::chrono::milliseconds timeout,
                                std::size_t maxLength) = 0;
    // Ends its input and waits for the program to end; its exit code, or why there is none.
    virtual RunResult wait() = 0;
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

    // Starts a program with pipes on its standard input and output, elevated as startAndWait()
    // says. Empty when it could not be started (a refused elevation shows in its wait()).
    virtual std::unique_ptr<ChildProcess> startWithPipes(const std::string& path,
                                                         const std::vector<std::string>& args,
                                                         bool elevated) = 0;

    // We run with administrator rights: an elevated start is a plain one.
    virtual bool elevated() = 0;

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

// pkexec, or the helper named by ONDIX_TEST_ELEVATION_HELPER (tests; not taken over by a
// set-user-id start).
ElevationSettings defaultElevationSettings();

// Writing into `folder` needs elevation: we do not run elevated and may not write there.
bool needsElevationToWrite(const std::string& folder);

// The real back end over /proc, posix_spawn, the elevation helper and xdg-open.
std::shared_ptr<Processes> makeSystemProcesses(ElevationSettings elevation = defaultElevationSettings());

}  // namespace platform

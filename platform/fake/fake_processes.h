// Fake processes: a scripted process table and scripted outcomes; every start, termination and
// open is recorded. Nothing is really started.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <thread>

#include "platform/core/processes.h"

namespace platform {

class FakeProcesses : public Processes {
public:
    struct StartRecord {
        std::string path;
        std::vector<std::string> args;
        bool waited = false;    // startAndWait
        bool hidden = false;    // start
        bool elevated = false;  // startAndWait, startWithPipes
        bool piped = false;     // startWithPipes
        ProcessId id = 0;       // start: the id given to the new process (0 when it failed)
        std::thread::id thread = std::this_thread::get_id();  // the thread that asked
    };

    FakeProcesses();

    std::vector<ProcessInfo> list() override;
    bool exists(ProcessId id) override;
    bool terminate(ProcessId id) override;
    ProcessId start(const std::string& path, const std::vector<std::string>& args,
                    bool hidden) override;
    RunResult startAndWait(const std::string& path, const std::vector<std::string>& args,
                           bool elevated) override;
    // Recorded; nothing is started (empty).
    std::unique_ptr<ChildProcess> startWithPipes(const std::string& path, const std::vector<std::string>& args,
                                                 bool elevated) override;
    bool elevated() override;
    bool openWithDefaultHandler(const std::string& target) override;
    ProcessId currentProcessId() override;
    UserId currentUserId() override;
    std::string executablePath() override;

    // The process table. A started program joins it (and stays until it is terminated or
    // removed); a terminated process leaves it, after `lingerChecks` more exists() calls that
    // still report it (a process that takes a while to go).
    void addProcess(const ProcessInfo& process);
    void removeProcess(ProcessId id);
    void setLingerChecks(ProcessId id, int checks);
    void setTerminateRefused(ProcessId id, bool refused);

    // Outcomes. startAndWait() of a path without a script gives Exited with 0; start() of a path
    // marked as failing returns 0; openWithDefaultHandler() gives the set result (true at first).
    void scriptRun(const std::string& path, RunResult result);
    void setStartFails(const std::string& path, bool fails);
    void setOpenResult(bool result);

    // Whether we run with administrator rights (false at first).
    void setElevated(bool elevated);

    // Identity of the running program.
    void setCurrent(ProcessId id, UserId user, const std::string& executablePath);

    std::vector<StartRecord> starts() const;
    std::vector<ProcessId> terminated() const;  // every successful terminate(), in order
    std::vector<std::string> opened() const;    // every openWithDefaultHandler() target

private:
    void recordStart(const std::string& path, const std::vector<std::string>& args, bool elevated, bool waited,
                     bool piped);  // with mutex_ held

    mutable std::mutex mutex_;
    std::map<ProcessId, ProcessInfo> table_;
    std::map<ProcessId, int> lingering_;        // terminated, still reported this many times
    std::map<ProcessId, int> lingerChecks_;
    std::map<ProcessId, bool> terminateRefused_;
    std::map<std::string, RunResult> runScripts_;
    std::map<std::string, bool> startFails_;
    bool openResult_ = true;
    bool elevated_ = false;
    ProcessId currentId_ = 1000;
    UserId currentUser_ = 1000;
    std::string executablePath_ = "/opt/Ondix/Ondix";
    ProcessId nextId_ = 5000;
    std::vector<StartRecord> starts_;
    std::vector<ProcessId> terminated_;
    std::vector<std::string> opened_;
};

}  // namespace platform

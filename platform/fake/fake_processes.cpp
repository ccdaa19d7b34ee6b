/*
 * Plays the system's process list with a table in memory: a successful start() adds an entry,
 * terminating removes one, and the running program has an entry from construction. A terminated
 * process can linger, in which case exists() goes on reporting it for a set number of checks
 * though list() has already dropped it. Starts are logged whether they succeed or not. Tests
 * script outcomes before the calls and read copies of the logs afterwards; one lock covers both
 * sides, so calls may come from several threads.
 */
#include "platform/fake/fake_processes.h"

namespace platform {

FakeProcesses::FakeProcesses() {
    // The member initialisers have run by now, so this enters the default identity; setCurrent()
    // replaces it.
    table_[currentId_] = ProcessInfo{currentId_, executablePath_, currentUser_};
}

std::vector<ProcessInfo> FakeProcesses::list() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<ProcessInfo> out;
    for (const auto& entry : table_) out.push_back(entry.second);
    return out;
}

bool FakeProcesses::exists(ProcessId id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto lingering = lingering_.find(id);
    if (lingering != lingering_.end()) {
        // The count is looked up before the table, which no longer holds the process. With 2
        // checks set, two calls return true (2 to 1, 1 to 0); the third finds 0, drops the entry
        // and returns false.
        if (lingering->second-- > 0) return true;
        lingering_.erase(lingering);
        return false;
    }
    return table_.count(id) != 0;
}

bool FakeProcesses::terminate(ProcessId id) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An unknown id and a refused one fail alike, and neither is logged in terminated_.
    if (table_.count(id) == 0 || terminateRefused_[id]) return false;
    table_.erase(id);
    auto checks = lingerChecks_.find(id);
    if (checks != lingerChecks_.end() && checks->second > 0) lingering_[id] = checks->second;
    terminated_.push_back(id);
    return true;
}

ProcessId FakeProcesses::start(const std::string& path, const std::vector<std::string>& args,
                               bool hidden) {
    std::lock_guard<std::mutex> lock(mutex_);
    StartRecord record;
    record.path = path;
    record.args = args;
    record.hidden = hidden;
    // A failed start keeps the record's default id of 0 and uses up no number: if 5000 is followed
    // by a failure and a success, the success gets 5001.
    if (!startFails_[path]) {
        record.id = nextId_++;
        table_[record.id] = ProcessInfo{record.id, path, currentUser_};
    }
    starts_.push_back(record);
    return record.id;
}

// Must not lock: the callers already hold mutex_, which one thread cannot take twice. The record
// notes the calling thread as it is constructed.
void FakeProcesses::recordStart(const std::string& path, const std::vector<std::string>& args, bool elevated,
                                bool waited, bool piped) {
    StartRecord record;
    record.path = path;
    record.args = args;
    record.elevated = elevated;
    record.waited = waited;
    record.piped = piped;
    starts_.push_back(record);
}

RunResult FakeProcesses::startAndWait(const std::string& path,
                                      const std::vector<std::string>& args, bool elevated) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Logged before the outcome is chosen, so failed runs appear in starts() too. A path marked as
    // failing fails even if it also has a script.
    recordStart(path, args, elevated, true, false);
    if (startFails_[path]) return RunResult{RunResult::Status::StartFailed, -1};
    auto script = runScripts_.find(path);
    if (script != runScripts_.end()) return script->second;
    return RunResult{RunResult::Status::Exited, 0};
}

std::unique_ptr<ChildProcess> FakeProcesses::startWithPipes(const std::string& path,
                                                            const std::vector<std::string>& args, bool elevated) {
    std::lock_guard<std::mutex> lock(mutex_);
    recordStart(path, args, elevated, false, true);
    return nullptr;
}

bool FakeProcesses::elevated() {
    std::lock_guard<std::mutex> lock(mutex_);
    return elevated_;
}

void FakeProcesses::setElevated(bool elevated) {
    std::lock_guard<std::mutex> lock(mutex_);
    elevated_ = elevated;
}

bool FakeProcesses::openWithDefaultHandler(const std::string& target) {
    std::lock_guard<std::mutex> lock(mutex_);
    opened_.push_back(target);
    return openResult_;
}

ProcessId FakeProcesses::currentProcessId() {
    std::lock_guard<std::mutex> lock(mutex_);
    return currentId_;
}

UserId FakeProcesses::currentUserId() {
    std::lock_guard<std::mutex> lock(mutex_);
    return currentUser_;
}

std::string FakeProcesses::executablePath() {
    std::lock_guard<std::mutex> lock(mutex_);
    return executablePath_;
}

void FakeProcesses::addProcess(const ProcessInfo& process) {
    std::lock_guard<std::mutex> lock(mutex_);
    table_[process.id] = process;
}

void FakeProcesses::removeProcess(ProcessId id) {
    std::lock_guard<std::mutex> lock(mutex_);
    table_.erase(id);
    // Without this, exists() would still report the removed process until its count ran out.
    lingering_.erase(id);
}

void FakeProcesses::setLingerChecks(ProcessId id, int checks) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Takes effect at the next successful terminate() of this id; a count already running is not
    // changed.
    lingerChecks_[id] = checks;
}

void FakeProcesses::setTerminateRefused(ProcessId id, bool refused) {
    std::lock_guard<std::mutex> lock(mutex_);
    terminateRefused_[id] = refused;
}

void FakeProcesses::scriptRun(const std::string& path, RunResult result) {
    std::lock_guard<std::mutex> lock(mutex_);
    runScripts_[path] = result;
}

void FakeProcesses::setStartFails(const std::string& path, bool fails) {
    std::lock_guard<std::mutex> lock(mutex_);
    startFails_[path] = fails;
}

void FakeProcesses::setOpenResult(bool result) {
    std::lock_guard<std::mutex> lock(mutex_);
    openResult_ = result;
}

void FakeProcesses::setCurrent(ProcessId id, UserId user, const std::string& executablePath) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The old entry must go before currentId_ changes, or the table would keep the former identity
    // as a second process.
    table_.erase(currentId_);
    currentId_ = id;
    currentUser_ = user;
    executablePath_ = executablePath;
    table_[id] = ProcessInfo{id, executablePath, user};
}

std::vector<FakeProcesses::StartRecord> FakeProcesses::starts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return starts_;
}

std::vector<ProcessId> FakeProcesses::terminated() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return terminated_;
}

std::vector<std::string> FakeProcesses::opened() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return opened_;
}

}  // namespace platform

// Small helpers shared by the tests: temporary folders, environment variables, files, child processes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <ctime>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under $TMPDIR, removed with everything in it when the object goes.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "ondix-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Sets (or, with nullopt, unsets) an environment variable and restores the old value when it goes.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

std::string readFile(const std::string& path);              // whole file as bytes; empty when missing
void writeFile(const std::string& path, const std::string& bytes);
// A file's modification time in whole seconds (of the file itself, not a link's target); nothing
// when it does not exist. setModified gives it (access and modification) that time.
std::optional<std::time_t> modifiedAt(const std::string& path);
void setModified(const std::string& path, std::time_t when);
bool fileExists(const std::string& path);
void makeDirs(const std::string& path);                      // like mkdir -p

// The folder holding the built binaries (ONDIX_BIN_DIR) and the test data folder (ONDIX_TEST_DATA).
std::string binDir();
std::string testDataDir();

// Puts the program `from` at `to` (a hard link, else an executable copy), so that it runs from `to`
// with `to`'s folder as its program folder. Anything at `to` goes first.
void placeProgram(const std::string& from, const std::string& to);

struct ProcessResult {
    int exitCode = -1;   // as the shell reports it: 0..255; -1 when it did not end in time (it is killed then)
    std::string output;  // stdout and stderr together
};

// Starts a program, waits at most `timeout`, returns its exit code and output.
// `env` entries of the form NAME=VALUE are added to (or replace in) the inherited environment.
ProcessResult runProcess(const std::vector<std::string>& argv,
                         std::chrono::milliseconds timeout = std::chrono::seconds(60),
                         const std::vector<std::string>& env = {});

// Ends a child process started by the caller and reaps it: asks it to end (SIGTERM, after SIGCONT
// in case it is stopped), and kills it when it has not ended within `grace`. Some programs (evilwm)
// miss a SIGTERM that comes while they are idle. Nothing is done for a pid <= 0.
void endProcess(pid_t pid, std::chrono::milliseconds grace = std::chrono::seconds(2));

// A bound on a wait for the programs under test, stretched where they run several times slower: the
// sanitized builds set ONDIX_WAIT_SCALE (ondix_add_test). The bound is against a hang, not a pace.
std::chrono::milliseconds scaledBound(std::chrono::milliseconds bound);

// Waits until `pred` is true or `timeout` passes; returns the last result of `pred`.
template <class Pred>
bool waitFor(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return pred();
        struct timespec ts{0, 5 * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
    return true;
}

}  // namespace testsupport

// A place of its own for one run of the real Ondix binary: a home folder, a data folder (the
// settings and the user's registry file live there), and a program folder holding the binary (a
// hard link or copy of the built one) with the catalogs and OndixHelper beside it, so that the
// program folder's files (the settings copy, the machine's registry file) stay inside the test.
// The steps the program records (ONDIX_TEST_TRACE) are read back from a trace file.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace apptest {

class AppSandbox {
public:
    AppSandbox();

    std::string Binary() const { return prog + "/Ondix"; }
    std::string UserSettings() const { return data + "/Ondix/Ondix.ini"; }
    std::string UserRegistry() const { return data + "/Ondix/registry.ini"; }
    std::string MachineRegistry() const { return prog + "/registry.ini"; }
    void WriteUserSettings(const std::string& text) const;

    // NAME=VALUE entries that point the program at this sandbox, followed by `extraEnv`.
    std::vector<std::string> Env() const;
    std::vector<std::string> extraEnv;

    std::vector<std::string> TraceLines() const;
    int CountTrace(const std::string& line) const;
    // Waits until `line` stands at least `count` times in the trace.
    bool WaitForTrace(const std::string& line, int count = 1,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

    testsupport::TempDir dir;
    std::string home, data, prog, trace;
};

// The binary started in the background; ended when the object goes.
class AppProcess {
public:
    // `launcher` (for example {"dbus-run-session", "--"}) comes before the binary when given.
    AppProcess(const AppSandbox& sandbox, const std::vector<std::string>& args,
               const std::vector<std::string>& launcher = {});
    ~AppProcess();
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    // The exit code (0-255) once the process has ended within `timeout`; nothing otherwise.
    std::optional<int> WaitExit(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    void Kill();
    pid_t pid() const { return pid_; }
    std::string Output() const;  // what it wrote to stdout and stderr

private:
    pid_t pid_ = 0;
    std::optional<int> exitCode_;
    std::string outputFile_;
};

// A value of a settings file ("[Text]" then "mode=1"); empty when absent.
std::string IniValue(const std::string& file, const std::string& group, const std::string& key);

// Runs the binary to its end (one-shot modes, refused starts) and returns its exit code.
int RunToEnd(const AppSandbox& sandbox, const std::vector<std::string>& args,
             std::chrono::milliseconds timeout = std::chrono::seconds(60));

// What a shell command prints, without its trailing newlines and blanks.
std::string Shell(const std::string& command);

// The visible window with this title that was mapped last (xdotool); empty when there is none.
std::string WindowTitled(const std::string& title);

// Waits (bounded) for such a window and hands back its id.
bool WaitForWindow(const std::string& title, std::string& window,
                   std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Presses Return in the visible window titled `title` that was mapped last (xdotool).
bool PressReturnIn(const std::string& title);

}  // namespace apptest

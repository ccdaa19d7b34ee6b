/*
 * Finds the user's running main program by its exact image path, ends it and waits for it to go,
 * and starts it again. The process list is read afresh on each search.
 */
#include "MainProgram.h"

#include <thread>

std::string MainProgramPath(const std::string& programFolder) { return programFolder + "/Ondix"; }

platform::ProcessId FindMainProgramToStop(const std::string& programFolder, platform::UserId user) {
    const std::string image = MainProgramPath(programFolder);
    const platform::ProcessId self = platform::processes()->currentProcessId();
    for (const platform::ProcessInfo& process : platform::processes()->list())
        if (process.id != self && process.user == user && process.imagePath == image) return process.id;
    return 0;
}

bool StopMainProgram(const std::string& programFolder, platform::UserId user, std::chrono::milliseconds wait) {
    const platform::ProcessId id = FindMainProgramToStop(programFolder, user);
    if (id == 0) return true;
    platform::processes()->terminate(id);
    const auto end = std::chrono::steady_clock::now() + wait;
    // Polled every 20 ms. The process is looked for before the clock, so one that is already gone
    // gives true even with a wait of zero.
    while (platform::processes()->exists(id)) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool RestartMainProgram(const std::string& programFolder) {
    return platform::processes()->start(MainProgramPath(programFolder), {"--noupdate"}, false) != 0;
}

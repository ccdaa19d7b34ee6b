/*
 * Replaces a running updater with a fresh one on a detached thread. The launch reads the program
 * folder, looks through the process list for that folder's updater, ends it, polls until it has
 * gone or the time is up, and starts the new one. The test for a running updater stands apart from
 * this and goes by base name alone.
 */
#include "shell/windows/UpdaterProcess.h"

#include <strings.h>

#include <thread>

#include "platform/core/paths.h"

namespace {
// How long the launch waits for a stopped updater to go.
constexpr std::chrono::seconds kStoppedUpdaterWait{10};
// With the ten-second wait this gives at most about 200 looks at the old process.
constexpr std::chrono::milliseconds kPoll{50};
}  // namespace

bool IsUpdaterImage(const std::string& imagePath) {
    const std::size_t slash = imagePath.rfind('/');
    // A path without a slash is its own base name; "/opt/x/ondixupdate" matches, "OndixUpdate.old"
    // does not.
    const std::string base = slash == std::string::npos ? imagePath : imagePath.substr(slash + 1);
    return ::strcasecmp(base.c_str(), "OndixUpdate") == 0;
}

bool IsUpdaterRunning() {
    for (const platform::ProcessInfo& process : platform::processes()->list()) {
        if (process.id == 0 || process.imagePath.empty()) continue;
        if (IsUpdaterImage(process.imagePath)) return true;
    }
    return false;
}

std::string UpdaterPath(const std::string& programFolder) { return programFolder + "/OndixUpdate"; }

platform::ProcessId FindUpdaterToStop(const std::string& programFolder, platform::UserId user) {
    const std::string updater = UpdaterPath(programFolder);
    for (const platform::ProcessInfo& process : platform::processes()->list()) {
        if (process.id == 0 || process.imagePath.empty()) continue;
        // The whole path must match, letter case included, so this is stricter than
        // IsUpdaterImage.
        if (process.imagePath == updater && process.user == user) return process.id;
    }
    return 0;
}

void StopUpdaterAndStartNew(const std::string& programFolder, std::chrono::milliseconds wait) {
    auto processes = platform::processes();
    const platform::ProcessId running = FindUpdaterToStop(programFolder, processes->currentUserId());
    if (running != 0 && processes->exists(running)) {
        processes->terminate(running);
        // The steady clock keeps the wait's length when the system time is changed.
        const auto end = std::chrono::steady_clock::now() + wait;
        while (processes->exists(running) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(kPoll);
    }
    // Started as the user, not waited for: the updater elevates only its own writes.
    processes->start(UpdaterPath(programFolder), {"--update"}, false);
}

void LaunchUpdaterInBackground() {
    const std::string programFolder = platform::paths()->programFolder();
    // The folder is captured by value because the detached thread outlives this call.
    std::thread([programFolder] { StopUpdaterAndStartNew(programFolder, kStoppedUpdaterWait); }).detach();
}

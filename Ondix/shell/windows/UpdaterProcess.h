// Recognising the updater among the running processes, and the updater launch.
#pragma once

#include <chrono>
#include <string>

#include "platform/core/processes.h"

// True when the base name of `imagePath` is the updater's ("OndixUpdate"), in any letter case.
bool IsUpdaterImage(const std::string& imagePath);

// True while a process whose image is the updater runs (processes whose image cannot be read,
// such as other users', are not looked at).
bool IsUpdaterRunning();

// The updater of this program folder: "<programFolder>/OndixUpdate".
std::string UpdaterPath(const std::string& programFolder);

// The first running updater (in process-list order) that may be ended: its image is exactly the
// updater of `programFolder` and it runs as `user`. 0 when there is none. A program of the same
// name elsewhere, or another user's process, is never taken for it.
platform::ProcessId FindUpdaterToStop(const std::string& programFolder, platform::UserId user);

// The updater launch: ends the first running updater found (see above) and waits until it is gone,
// at most `wait`; then starts the updater of `programFolder` with "--update", as the user (the
// updater elevates only the writing of the program's files). The new updater starts also when the
// old one did not go in time (it keeps a single instance of its own). Returns once it is started;
// its result and a failed start are not looked at. The program runs this off the GUI thread
// (LaunchUpdaterInBackground), so nothing waits for the old one there.
void StopUpdaterAndStartNew(const std::string& programFolder, std::chrono::milliseconds wait);

// StopUpdaterAndStartNew on a thread of its own, with the program's own folder and wait.
void LaunchUpdaterInBackground();

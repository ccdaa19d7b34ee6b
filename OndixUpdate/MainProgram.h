// The main program as the updater sees it: "Ondix" in the updater's own program folder, run by the
// updater's own user.
#pragma once

#include <chrono>
#include <string>

#include "platform/core/processes.h"

// "<programFolder>/Ondix".
std::string MainProgramPath(const std::string& programFolder);

// The first running process (in process-list order) whose image is exactly the main program of
// `programFolder` and that runs as `user`; 0 when there is none. A program of the same name
// elsewhere, or another user's, is never taken for it.
platform::ProcessId FindMainProgramToStop(const std::string& programFolder, platform::UserId user);

// Ends that process, if there is one, and waits at most `wait` until it is gone. True when no such
// process runs any more.
bool StopMainProgram(const std::string& programFolder, platform::UserId user, std::chrono::milliseconds wait);

// Starts the main program with "--noupdate" without waiting; it gets none of the updater's
// descriptors but the standard ones. False when it could not be started.
bool RestartMainProgram(const std::string& programFolder);

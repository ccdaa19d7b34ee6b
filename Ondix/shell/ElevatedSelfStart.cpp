/*
 * Starts this program again, elevated, with one option, waits for it, and takes exit code 1 as
 * success.
 */
#include "shell/ElevatedSelfStart.h"

#include "platform/paths.h"
#include "platform/processes.h"

bool RunOneShotElevated(const std::string& option) {
    const std::string program = platform::paths()->executablePath();
    if (program.empty()) return false;
    return platform::processes()->startAndWait(program, {option}, true).exitedWith(1);
}

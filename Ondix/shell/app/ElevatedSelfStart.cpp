#include "shell/app/ElevatedSelfStart.h"

#include "platform/core/paths.h"
#include "platform/core/processes.h"

bool RunOneShotElevated(const std::string& option) {
    const std::string program = platform::paths()->executablePath();
    if (program.empty()) return false;
    return platform::processes()->startAndWait(program, {option}, true).exitedWith(1);
}

/*
 * Walks the process list and compares image base names, stopping at the first match.
 */
#include "shell/UpdaterProcess.h"

#include <strings.h>

#include "platform/processes.h"

bool IsUpdaterImage(const std::string& imagePath) {
    const std::size_t slash = imagePath.rfind('/');
    // "/opt/x/ONDIXUPDATE" yields "ONDIXUPDATE" and matches; a path without a slash is compared
    // whole.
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

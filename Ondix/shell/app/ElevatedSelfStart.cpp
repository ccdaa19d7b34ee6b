/*
 * Decides whether a job runs in a plain second copy of this program or in the elevated admin
 * program, waits for the child, and turns its exit code into a bool. The copy job pipes the
 * settings bytes to the child, while the logon jobs pass only a task name.
 */
#include "shell/app/ElevatedSelfStart.h"

#include <cstdio>

#include "account/InstallerProcess.h"
#include "platform/core/paths.h"
#include "platform/core/processes.h"
#include "shell/config/ConfigStore.h"
#include "shell/config/SettingsCopy.h"

namespace {

// The one-shot modes and OndixAdmin end with 1 when their job succeeded.
constexpr int kOneShotSuccess = 1;

bool CopyThroughAdmin(const std::string& programFolder) {
    std::string bytes;
    mode_t mode = 0;
    // Read before the child starts, so a failed read returns false without an elevation prompt.
    if (!ReadSettingsForCopy(GetUserConfigFolder().utf8_string() + "/Ondix.ini", bytes, mode)) return false;
    char octal[8];
    // Three octal digits at least, zero-padded: mode 0640 becomes "640" and 0040 becomes "040".
    std::snprintf(octal, sizeof octal, "%03o", static_cast<unsigned>(mode));
    auto admin = platform::processes()->startWithPipes(AdminProgramPath(programFolder), {"copy-settings", octal}, true);
    if (!admin) return false;
    admin->write(bytes);
    return admin->wait().exitedWith(kOneShotSuccess);
}

}  // namespace

bool RunOneShotElevated(const std::string& option) {
    auto processes = platform::processes();
    const std::string programFolder = platform::paths()->programFolder();
    const std::string program = platform::paths()->executablePath();
    if (program.empty() || programFolder.empty()) return false;
    // The copy writes beside the program; the sign-in-screen list is the machine's, which needs root.
    const bool elevate = option == "--copy-settings" ? platform::needsElevationToWrite(programFolder)
                                                     : !processes->elevated();
    if (!elevate) return processes->startAndWait(program, {option}, false).exitedWith(kOneShotSuccess);
    if (option == "--copy-settings") return CopyThroughAdmin(programFolder);
    // Drops the leading dashes; substr throws if the option has fewer than two characters.
    const std::string task = option.substr(2);  // "logon-true", "logon-false"
    return processes->startAndWait(AdminProgramPath(programFolder), {task}, true).exitedWith(kOneShotSuccess);
}

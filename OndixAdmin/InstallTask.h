// OndixAdmin's install task: reads the updater's requests (InstallProtocol.h) from standard input,
// one attempt at one file each, installs the file into the program folder (FileInstall.h) and
// answers each step on standard output. The end of its input ends the task; a transfer under way is
// abandoned then. Two tasks never write the program folder at the same time.
#pragma once

#include <string>

// The process's exit code: 1 when its input ended, 2 when it could not go on.
int RunInstallTask(const std::string& programFolder);

// OndixAdmin's install task: reads the updater's requests (InstallProtocol.h) from standard input,
// one attempt at one file each, looks the file up in the list it has itself (ListedFiles.h),
// installs it into the open program folder (FileInstall.h) and answers each step on standard
// output. The end of its input ends the task; a transfer under way is
// abandoned then. It runs under the tasks' lock (OndixAdmin.cpp), so two tasks never write the
// program folder at the same time.
#pragma once

#include <string>

// The process's exit code: 1 when its input ended, 2 when it could not go on.
int RunInstallTask(int programFolder);

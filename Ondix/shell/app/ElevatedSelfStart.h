// The one-shot jobs that write beside the program or into the machine's settings ("--copy-settings",
// "--logon-true", "--logon-false"), run to their end from the settings window.
//
// Where this process may do the job itself (the program folder is the user's own for the copy, or
// the program runs as root), the program is started again with the option, plainly. Otherwise the
// job goes to OndixAdmin, started elevated through the system's prompt, which names it: it gets its
// job on its command line and, for the copy, the settings over its standard input, read here by the
// user's own process. Nothing else of the user's reaches the process that runs as root.
#pragma once

#include <string>

// Runs the one-shot job of `option` and waits for it. True when it succeeded; false when it failed,
// was refused elevation or could not start.
bool RunOneShotElevated(const std::string& option);

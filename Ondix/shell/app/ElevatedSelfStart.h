// Elevated work is done by starting the program itself again with one of its one-shot options
// ("--copy-settings", "--logon-true", "--logon-false") with administrator rights (pkexec, or a
// plain start when the program already runs as root) and reading its exit code.
#pragma once

#include <string>

// Runs the program with `option`, elevated, and waits for it. True when it ended with 1, the
// one-shot modes' success; false when it failed, was refused elevation or could not start.
bool RunOneShotElevated(const std::string& option);

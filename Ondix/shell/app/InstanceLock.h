// The single-instance guard's lock file (the toolkit's checker): the running instance creates it,
// writes its process id into it and keeps it locked for as long as it runs.
//
// The checker decides from the process id alone. After a crash the file stays behind with the
// dead instance's id, and once another process carries that id (after a reboot, easily) every start
// would take it for a running instance. The lock is the true answer: the kernel lets it go with the
// process that held it.
#pragma once

#include <string>

// Removes the lock file at `path` when it was left behind by an instance that has ended: it holds
// a process id and no process holds its lock. True when it was removed. A file that a process
// holds, one still being written by a starting instance (no id yet) and a file that cannot be
// opened are left alone.
bool RemoveStaleInstanceLock(const std::string& path);

// A copy in memory of a program file that only root may read: a process of another user that runs
// it cannot be traced or read by any user, since the kernel keeps a program it may not read from
// being dumped or attached to, whatever the file it came from allows.
#pragma once

namespace ondixcheck {

// A sealed copy of the open program `programFd` (read from its start), mode 711 (run by anyone,
// read by root only), close-on-exec; -1 when it cannot be made.
int UnreadableProgramCopy(int programFd);

}  // namespace ondixcheck

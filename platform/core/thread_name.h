// Names the calling thread, as ps, top and a debugger show it. The kernel keeps 15 bytes of a name:
// a longer one is cut there. The main thread's name is the process's name (what pgrep matches).
#pragma once

namespace platform {

void nameThisThread(const char* name);

}  // namespace platform

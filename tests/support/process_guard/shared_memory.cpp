#include "shared_memory.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace guard {

bool giveOwnSharedMemory() {
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0) return false;
    // The copied mounts may share events with the ones outside: made private first, so that the
    // new mount stays inside.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    return ::mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") == 0;
}

}  // namespace guard

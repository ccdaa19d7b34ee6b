/*
 * Copies an open program into a sealed memory file. UnreadableProgramCopy creates the file, has
 * CopyAll fill it, then sets its mode and seals; the caller must close the returned descriptor.
 */
#include "OndixHelper/check/ProgramCopy.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace ondixcheck {

namespace {

// Newer kernels ask whether a memory file may be run; older ones know no such flag.
constexpr unsigned kMayRun = 0x0010U;
// The largest program copied.
constexpr off_t kProgramMaxBytes = off_t(64) << 20;

// Reads with pread at its own offset, so the position of `from` neither matters nor moves.
bool CopyAll(int from, int to) {
    char block[1 << 16];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(from, block, sizeof block, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        at += n;
        if (at > kProgramMaxBytes) return false;
        // A write may take fewer bytes than asked, so the rest is written in further rounds.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, block + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += w;
        }
    }
}

}  // namespace

int UnreadableProgramCopy(int programFd) {
    int copy = ::memfd_create("OndixCheck", MFD_CLOEXEC | MFD_ALLOW_SEALING | kMayRun);
    if (copy < 0 && errno == EINVAL) copy = ::memfd_create("OndixCheck", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (copy < 0) return -1;
    // The seals come last, since F_SEAL_WRITE would refuse the copying.
    const bool made = CopyAll(programFd, copy) && ::fchmod(copy, 0711) == 0 &&
                      ::fcntl(copy, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
    if (!made) {
        ::close(copy);
        return -1;
    }
    return copy;
}

}  // namespace ondixcheck

/*
 * Opens and closes the trace file for each step, so no descriptor is shared; a failed open, as on
 * a symbolic link, drops the step.
 */
#include "shell/app/StepTrace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

void TraceStep(const std::string& step) {
    const char* file = std::getenv("ONDIX_TEST_TRACE");
    if (!file || !*file) return;
    int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    const std::string line = step + "\n";
    (void)!::write(fd, line.data(), line.size());  // one write: lines of several threads stay whole
    ::close(fd);
}

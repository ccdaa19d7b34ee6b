// Stands in for the main program in the updater's tests: appends "<pid> <uid> <arguments...>" to
// the file named by ONDIX_RECORD_FILE, then stays running until it is ended, unless it was started
// with "--noupdate" (the updater's restart), which ends at once.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    bool restart = false;
    std::string line = std::to_string(::getpid()) + " " + std::to_string(::getuid());
    for (int i = 1; i < argc; ++i) {
        line += std::string(" ") + argv[i];
        if (std::strcmp(argv[i], "--noupdate") == 0) restart = true;
    }
    line += "\n";
    if (const char* file = std::getenv("ONDIX_RECORD_FILE")) {
        const int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (fd >= 0) {
            (void)!::write(fd, line.data(), line.size());
            ::close(fd);
        }
    }
    if (restart) return 0;
    for (;;) ::pause();
}

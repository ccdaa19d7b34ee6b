// Stands in for the main program in the updater's tests: appends "<pid> <uid> <arguments...>" to
// the file named by ONDIX_RECORD_FILE and "<pid> <open descriptors...>" to that file's name followed
// by ".fds", then stays running until it is ended, unless it was started with "--noupdate" (the
// updater's restart), which ends at once.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

int main(int argc, char** argv) {
    bool restart = false;
    std::string line = std::to_string(::getpid()) + " " + std::to_string(::getuid());
    for (int i = 1; i < argc; ++i) {
        line += std::string(" ") + argv[i];
        if (std::strcmp(argv[i], "--noupdate") == 0) restart = true;
    }
    line += "\n";
    // The descriptors it was started with, before it opens any.
    std::string fds = std::to_string(::getpid());
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(dir);
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != own) fds += std::string(" ") + entry->d_name;
        ::closedir(dir);
    }
    fds += "\n";
    if (const char* file = std::getenv("ONDIX_RECORD_FILE")) {
        for (const auto& [name, text] : {std::pair<std::string, std::string>{file, line},
                                         std::pair<std::string, std::string>{std::string(file) + ".fds", fds}}) {
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
            if (fd >= 0) {
                (void)!::write(fd, text.data(), text.size());
                ::close(fd);
            }
        }
    }
    if (restart) return 0;
    for (;;) ::pause();
}

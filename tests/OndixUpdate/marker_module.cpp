// A module a user could name in the toolkit's settings (gtk-modules): when loaded it leaves a file
// "<its own path>.ran-as-<uid>" beside itself, so a test sees which users' processes loaded it.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

__attribute__((constructor)) void MarkLoaded() {
    Dl_info self{};
    if (::dladdr(reinterpret_cast<void*>(&MarkLoaded), &self) == 0 || !self.dli_fname) return;
    const std::string marker = std::string(self.dli_fname) + ".ran-as-" + std::to_string(::getuid());
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) ::close(fd);
}

}  // namespace

// What the toolkit calls in a module it loads.
extern "C" void gtk_module_init(int*, char***) {}

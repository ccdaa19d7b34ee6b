// A stand-in of OndixCheck for OndixAdmin's tests: reads the bytes on its input, then passes them,
// or (when they start with "hold") waits up to 100 s and fails them, so that a test can look at the
// running check.
#include <unistd.h>

#include <string>

int main() {
    std::string input;
    char block[4096];
    for (ssize_t n; (n = ::read(0, block, sizeof block)) > 0;) input.append(block, static_cast<std::size_t>(n));
    if (input.rfind("hold", 0) != 0) return 0;
    for (int tenth = 0; tenth < 1000; ++tenth) ::usleep(100 * 1000);
    return 1;
}

// The desktop the AT-SPI2 tests read: the accessibility bus launcher, a window manager and our GTK3
// test program, which takes commands on its stdin and reports focus gains on its stdout.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// A child process; killed (and reaped) when the object goes.
class Child {
public:
    explicit Child(const std::vector<std::string>& argv, bool pipes = false);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    void send(const std::string& line);  // one line to its stdin
    // Waits until a line starting with `prefix` was printed after the last call that consumed lines;
    // returns it, or "" after `timeout`.
    std::string waitForLine(const std::string& prefix, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool waitExit(std::chrono::milliseconds timeout);  // true once it has ended

private:
    void readLoop(int fd);

    pid_t pid_ = -1;
    int in_ = -1;
    bool exited_ = false;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::size_t consumed_ = 0;
};

// An accessibility bus of the test's own listening at `socket` (unix:path=, as AT_SPI_BUS_ADDRESS
// names it; the registry starts on demand); returns once it listens, null when it did not.
std::unique_ptr<Child> startAccessibilityBus(const std::string& socket);

// The GTK3 test program on a desktop with an accessibility bus and a window manager.
class GtkDesktop {
public:
    GtkDesktop();  // returns once the program printed "ready"
    Child& app() { return *app_; }

private:
    std::unique_ptr<Child> launcher_;
    std::unique_ptr<Child> windowManager_;
    std::unique_ptr<Child> app_;
};

}  // namespace testsupport

// Child processes of the AT-SPI2 tests and the desktop they run on.
#include "gtk_desktop.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "test_support.h"

namespace testsupport {

Child::Child(const std::vector<std::string>& argv, bool pipes) {
    int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1};
    if (pipes && (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0))
        throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        if (pipes) {
            ::dup2(inPipe[0], 0);
            ::dup2(outPipe[1], 1);
        } else {
            int null = ::open("/dev/null", O_RDWR);
            // Daemons started from here must not hold the harness's output open after the test.
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    if (pipes) {
        ::close(inPipe[0]);
        ::close(outPipe[1]);
        in_ = inPipe[1];
        int out = outPipe[0];
        reader_ = std::thread([this, out] { readLoop(out); });
    }
}

Child::~Child() {
    // Terminate first, so that the bus launcher ends the daemons it started.
    if (!exited_) endProcess(pid_);
    if (in_ >= 0) ::close(in_);
    if (reader_.joinable()) reader_.join();
}

void Child::send(const std::string& line) {
    std::string text = line + "\n";
    (void)!::write(in_, text.data(), text.size());
}

void Child::readLoop(int fd) {
    std::string partial;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        partial.append(buffer, std::size_t(n));
        std::size_t end;
        while ((end = partial.find('\n')) != std::string::npos) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(partial.substr(0, end));
            partial.erase(0, end + 1);
            changed_.notify_all();
        }
    }
    ::close(fd);
}

std::string Child::waitForLine(const std::string& prefix, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::string found;
    changed_.wait_for(lock, timeout, [&] {
        for (; consumed_ < lines_.size(); ++consumed_) {
            if (lines_[consumed_].rfind(prefix, 0) == 0) {
                found = lines_[consumed_++];
                return true;
            }
        }
        return false;
    });
    return found;
}

bool Child::waitExit(std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!exited_) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            exited_ = true;
            break;
        }
        if (std::chrono::steady_clock::now() > end) break;
        struct timespec ts{0, 5 * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
    return exited_;
}

std::unique_ptr<Child> startAccessibilityBus(const std::string& socket) {
    ::unlink(socket.c_str());
    auto bus = std::make_unique<Child>(std::vector<std::string>{
        "dbus-daemon", "--nofork", "--config-file=/usr/share/defaults/at-spi2/accessibility.conf",
        "--address=unix:path=" + socket});
    // Programs connect once, as they start: the bus takes connections first. Its socket's file is
    // there before the bus listens on it, so a connection is what is waited for.
    const auto listening = [&] {
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        if (socket.size() >= sizeof where.sun_path) return false;
        std::memcpy(where.sun_path, socket.c_str(), socket.size() + 1);
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (probe < 0) return false;
        const bool connected = ::connect(probe, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0;
        ::close(probe);
        return connected;
    };
    if (!waitFor(listening, std::chrono::seconds(30))) return nullptr;
    return bus;
}

GtkDesktop::GtkDesktop() {
    ::unsetenv("NO_AT_BRIDGE");
    launcher_ = std::make_unique<Child>(
        std::vector<std::string>{"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"});
    windowManager_ = std::make_unique<Child>(std::vector<std::string>{"evilwm"});
    const char* program = std::getenv("ONDIX_GTK_TEST_APP");
    // A call the program's toolkit rejects (a method of an interface the object lacks) ends the
    // program, so that the test that made it fails.
    app_ = std::make_unique<Child>(
        std::vector<std::string>{"env", "G_DEBUG=fatal-criticals", program ? program : "ondix_gtk_test_app"}, true);
    // A loaded machine may take long to start a GTK program: the bound only keeps a broken start from hanging.
    if (app_->waitForLine("ready", std::chrono::seconds(90)).empty())
        throw std::runtime_error("the GTK test program did not start");
}

}  // namespace testsupport

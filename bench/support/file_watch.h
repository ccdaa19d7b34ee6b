// Watches a file for data written to it (inotify), as the benchmarks watch the ALSA file device that
// the speech plays into.
#pragma once

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <string>

class FileWatch {
public:
    explicit FileWatch(const std::string& path)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), watch_(inotify_add_watch(fd_, path.c_str(), IN_MODIFY)) {}
    ~FileWatch() {
        if (fd_ >= 0) close(fd_);
    }
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    bool ok() const { return fd_ >= 0 && watch_ >= 0; }
    // Forgets the writes seen so far.
    void Drain() {
        char buffer[4096];
        while (read(fd_, buffer, sizeof buffer) > 0) {}
    }
    // Waits for the next write; false after `timeout`.
    bool WaitForWrite(std::chrono::milliseconds timeout) {
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, static_cast<int>(timeout.count())) == 1;
    }

private:
    int fd_;
    int watch_;
};

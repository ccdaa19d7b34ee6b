// The audio Ondix played into an ALSA file device, as the reading benchmarks watch it: the file's
// size, and a wait until it stops growing. Times are on the monotonic clock, the clock of the
// program's time stamps and of its trace.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "test_support.h"

inline std::int64_t nowUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

inline std::size_t sizeOf(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? std::size_t(st.st_size) : 0;
}

// Waits until the file has not grown for `quietMs`, at most `limitMs`.
inline void waitForSilence(const std::string& file, int quietMs, int limitMs) {
    const std::int64_t end = nowUs() + std::int64_t(limitMs) * 1000;
    std::size_t last = sizeOf(file);
    std::int64_t since = nowUs();
    while (nowUs() < end) {
        testsupport::waitFor([&] { return sizeOf(file) != last; }, std::chrono::milliseconds(20));
        const std::size_t now = sizeOf(file);
        if (now != last) {
            last = now;
            since = nowUs();
        } else if (nowUs() - since >= std::int64_t(quietMs) * 1000) {
            return;
        }
    }
}

// Start-up of the real program: the time from starting the process to the dashboard on the
// screen, and the resident memory once it has settled. Runs the built binary several times, each
// in a fresh sandbox (home, settings and program folder of its own), and prints the figures.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app_sandbox.h"

namespace {

long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

template <class T>
T Median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::vector<double> startMs;
    std::vector<long> rssKiB;
    for (int i = 0; i < runs; ++i) {
        apptest::AppSandbox box;
        const auto begin = std::chrono::steady_clock::now();
        apptest::AppProcess app(box, {});
        if (!box.WaitForTrace("dashboard shown", 1, std::chrono::seconds(60))) {
            std::fprintf(stderr, "run %d: the dashboard did not appear\n%s\n", i, app.Output().c_str());
            return 1;
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        std::this_thread::sleep_for(std::chrono::seconds(2));  // the worker threads and timers settle
        startMs.push_back(ms);
        rssKiB.push_back(ResidentKiB(app.pid()));
        std::printf("run %d: dashboard shown after %.1f ms, resident %ld KiB\n", i + 1, ms, rssKiB.back());
    }
    std::printf("start to dashboard: min %.1f ms, median %.1f ms, max %.1f ms (%d runs)\n",
                *std::min_element(startMs.begin(), startMs.end()), Median(startMs),
                *std::max_element(startMs.begin(), startMs.end()), runs);
    std::printf("resident memory after start: median %.1f MiB\n", Median(rssKiB) / 1024.0);
    return 0;
}

// Idle: the real Ondix beside the GTK3 test program with nothing happening, once with the reader (voice)
// on and once with it off. After a settling time it counts, over a measured time (an argument: seconds,
// 60 unless given), the voluntary context switches of all of Ondix's threads (each a wake-up from a
// wait: /proc/<pid>/task/*/status) and its CPU time, and prints wake-ups a second, the share of a
// core, and the threads that woke most. A program that runs all day on a laptop should sleep here:
// a few wake-ups a second and well under 1 % of a core.
#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app_sandbox.h"
#include "gtk_desktop.h"
#include "process_cpu.h"
#include "test_support.h"

namespace {

constexpr auto kSettle = std::chrono::seconds(20);  // the start's own work (pages built when idle) ends

struct ThreadCount {
    std::string name;
    long wakeUps = 0;
};

// Every thread of the process by id: its name and voluntary context switches so far.
std::map<long, ThreadCount> threadWakeUps(long pid) {
    std::map<long, ThreadCount> threads;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (!dir) return threads;
    while (dirent* entry = ::readdir(dir)) {
        const long tid = std::strtol(entry->d_name, nullptr, 10);
        if (tid <= 0) continue;
        std::ifstream status(tasks + "/" + entry->d_name + "/status");
        ThreadCount count;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("Name:", 0) == 0) count.name = line.substr(line.find_first_not_of(" \t", 5));
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) count.wakeUps = std::atol(line.c_str() + 24);
        }
        threads[tid] = count;
    }
    ::closedir(dir);
    return threads;
}

long total(const std::map<long, ThreadCount>& threads) {
    long sum = 0;
    for (const auto& entry : threads) sum += entry.second.wakeUps;
    return sum;
}

// The machine's load over the last minute: the figures of a loaded machine are read with it.
double loadLastMinute() {
    std::ifstream in("/proc/loadavg");
    double load = 0;
    return in >> load ? load : 0.0;
}

// One run: Ondix started with the reader on or off, left alone, measured. False when it did not start.
bool measure(bool readerOn, int seconds) {
    apptest::AppSandbox box;
    box.WriteUserSettings(std::string("hideOnStartup=1\r\n[Reader]\r\nmode=") + (readerOn ? "1" : "0") +
                          "\r\nreadingMode=7\r\n");
    testsupport::writeFile(box.home + "/.asoundrc",
                           "pcm.!default { type file; slave.pcm \"null\"; file \"/dev/null\"; format \"raw\" }\n");
    box.extraEnv = {"JACK_NO_START_SERVER=1"};
    apptest::AppProcess ondix(box, {"--noupdate"});
    if (!box.WaitForTrace("started normal", 1, std::chrono::seconds(180))) {
        std::printf("Ondix did not start\n");
        return false;
    }
    std::this_thread::sleep_for(kSettle);

    const long pid = ondix.pid();
    const auto before = threadWakeUps(pid);
    const double cpuBefore = testsupport::ProcessCpuSeconds(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto after = threadWakeUps(pid);
    const double cpu = testsupport::ProcessCpuSeconds(pid) - cpuBefore;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (after.empty()) {
        std::printf("Ondix ended\n%s\n", ondix.Output().c_str());
        return false;
    }

    // Threads that began meanwhile count from nothing; those that ended are not seen.
    std::vector<std::pair<long, long>> woke;  // wake-ups, thread id
    for (const auto& [tid, count] : after) {
        const auto it = before.find(tid);
        woke.emplace_back(count.wakeUps - (it == before.end() ? 0 : it->second.wakeUps), tid);
    }
    std::sort(woke.rbegin(), woke.rend());
    const long wakeUps = total(after) - total(before);
    std::printf("reader %s, idle for %.0f s: %.1f wake-ups a second, %.2f %% of a core, %zu threads, load %.1f\n",
                readerOn ? "on " : "off", elapsed, double(wakeUps) / elapsed, cpu / elapsed * 100.0, after.size(),
                loadLastMinute());
    for (std::size_t i = 0; i < woke.size() && i < 8 && woke[i].first > 0; ++i)
        std::printf("    thread %ld (%s): %.1f a second\n", woke[i].second, after.at(woke[i].second).name.c_str(),
                    double(woke[i].first) / elapsed);
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    if (!std::getenv("ONDIX_GTK_TEST_APP")) ::setenv("ONDIX_GTK_TEST_APP", ONDIX_GTK_TEST_APP_PATH, 1);
    testsupport::GtkDesktop desktop;
    std::printf("Ondix left alone beside the GTK3 test program (%d s measured after %lld s of settling)\n", seconds,
                static_cast<long long>(kSettle.count()));
    bool ok = measure(true, seconds);
    ok = measure(false, seconds) && ok;
    return ok ? 0 : 1;
}

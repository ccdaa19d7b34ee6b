// Reading soak: the real Ondix reads the GTK3 test program while Tab and shift+Tab move its focus
// through its controls (2.6 presses a second, by xdotool), for an hour; every minute it prints Ondix's
// resident memory, its threads, the readings so far and the machine's load, and at the end the growth per minute
// (least squares over the minutes after the first), per reading, and how many minutes it rose.
// The presses go five steps forward from the entry and five back (entry, text view, check box, list
// row, button, radio button): Tab round the whole window ended the test program twice in two runs,
// after some hundreds and some thousands of readings (GTK's accessibility bridge asserted on a
// GetExtents of an object that is no component, then the program crashed), which ends the soak.
// An argument sets the duration in minutes (for a try: `reading_soak_bench 5`). Ondix's process id
// is printed first, so that a heap profiler can be attached to it (`heaptrack -p <id>`, stopped with
// Ctrl+C, then `heaptrack_print -l 1` for the blocks still held). Ondix gets the bench's environment:
// a GLIBC_TUNABLES set for the bench (as a user may have one) is Ondix's too, and is printed.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app_sandbox.h"
#include "gtk_desktop.h"
#include "test_support.h"

namespace {

constexpr auto kPressEvery = std::chrono::milliseconds(385);  // 2.6 a second
constexpr auto kReportEvery = std::chrono::minutes(1);
constexpr int kStepsEachWay = 5;

std::string measuredWindow;

std::string windowOfTitle(const std::string& title) {
    std::string id;
    FILE* out = ::popen(("xdotool search --sync --onlyvisible --name '^" + title + "$' 2>/dev/null | tail -1").c_str(), "r");
    if (!out) return id;
    char line[64];
    if (std::fgets(line, sizeof line, out)) id = std::to_string(std::atoll(line));
    ::pclose(out);
    return id;
}

// Keys into the measured window, activated first only when another one has the keyboard.
void keys(const std::string& arguments) {
    std::system(("[ \"$(xdotool getactivewindow 2>/dev/null)\" = " + measuredWindow +
                 " ] || xdotool windowactivate --sync " + measuredWindow + " >/dev/null 2>&1; xdotool " + arguments +
                 " >/dev/null 2>&1")
                    .c_str());
}

// A number of /proc/<pid>/status ("VmRSS", "Threads"); 0 when the process is gone.
long statusValue(long pid, const char* key) {
    FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!status) return 0;
    char line[256];
    long value = 0;
    const std::size_t length = std::strlen(key);
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, key, length) == 0 && line[length] == ':') value = std::atol(line + length + 1);
    std::fclose(status);
    return value;
}

double loadAverage() {
    double load = 0;
    if (FILE* in = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(in, "%lf", &load) != 1) load = 0;
        std::fclose(in);
    }
    return load;
}

int readings(const apptest::AppSandbox& box) {
    int count = 0;
    for (const std::string& line : box.TraceLines())
        if (line.rfind("speak ", 0) == 0) ++count;
    return count;
}

struct Sample {
    double minute;
    long kib;
    int readings;
};

// Slope of kib over minutes by least squares.
double slopePerMinute(const std::vector<Sample>& samples) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Sample& s : samples) {
        n += 1;
        sx += s.minute;
        sy += double(s.kib);
        sxx += s.minute * s.minute;
        sxy += s.minute * double(s.kib);
    }
    const double d = n * sxx - sx * sx;
    return d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

}  // namespace

int main(int argc, char** argv) {
    const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    if (!std::getenv("ONDIX_GTK_TEST_APP")) ::setenv("ONDIX_GTK_TEST_APP", ONDIX_GTK_TEST_APP_PATH, 1);
    apptest::AppSandbox box;
    box.WriteUserSettings("hideOnStartup=1\r\n[Reader]\r\nmode=1\r\nreadingMode=4\r\n");
    testsupport::writeFile(box.home + "/.asoundrc",
                           "pcm.!default { type file; slave.pcm \"null\"; file \"/dev/null\"; format \"raw\" }\n");
    box.extraEnv = {"JACK_NO_START_SERVER=1"};
    testsupport::GtkDesktop desktop;
    apptest::AppProcess ondix(box, {"--noupdate"});
    if (!box.WaitForTrace("started normal", 1, std::chrono::seconds(180))) {
        std::printf("Ondix did not start:\n%s\n", ondix.Output().c_str());
        return 1;
    }
    measuredWindow = windowOfTitle("Ondix GTK Test");
    testsupport::Child& program = desktop.app();
    // Until Ondix's listeners have reached the program, Tabs are not heard.
    const bool heard = testsupport::waitFor([&] {
        const int before = readings(box);
        keys("key Tab");
        return testsupport::waitFor([&] { return readings(box) > before; }, std::chrono::seconds(2));
    }, std::chrono::seconds(60));
    if (!heard) {
        std::printf("no reading was heard\n");
        return 1;
    }
    std::printf("Ondix (process %ld) reads Tab and shift+Tab in the GTK3 test program, %.1f presses a second, for %d minutes\n",
                long(ondix.pid()), 1000.0 / double(kPressEvery.count()), minutes);
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    std::printf("GLIBC_TUNABLES %s\n", tunables ? tunables : "not set");
    std::printf("%6s %12s %8s %9s %7s %5s\n", "minute", "resident kB", "threads", "readings", "presses", "load");
    std::fflush(stdout);

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto nextPress = start, nextReport = start;
    int presses = 0, step = 0;
    std::vector<Sample> samples;
    for (int reported = 0; reported <= minutes;) {
        const auto now = Clock::now();
        if (now >= nextReport) {
            // The walk starts again from the entry each minute, should a press have gone astray.
            program.send("focus entry");
            step = 0;
            const Sample s{std::chrono::duration<double, std::ratio<60>>(now - start).count(),
                           statusValue(ondix.pid(), "VmRSS"), readings(box)};
            if (s.kib == 0) {
                std::printf("Ondix ended\n%s\n", ondix.Output().c_str());
                return 1;
            }
            if (program.waitExit(std::chrono::milliseconds(0))) {
                std::printf("the GTK3 test program ended\n");
                return 1;
            }
            samples.push_back(s);
            std::printf("%6d %12ld %8ld %9d %7d %5.1f\n", reported, s.kib, statusValue(ondix.pid(), "Threads"),
                        s.readings, presses, loadAverage());
            std::fflush(stdout);
            ++reported;
            nextReport += kReportEvery;
            continue;
        }
        if (now >= nextPress) {
            keys(step < kStepsEachWay ? "key Tab" : "key shift+Tab");
            step = (step + 1) % (2 * kStepsEachWay);
            ++presses;
            nextPress += kPressEvery;
            if (nextPress < now) nextPress = now + kPressEvery;  // presses that fell behind are not made up
            continue;
        }
        std::this_thread::sleep_until(std::min(nextPress, nextReport));
    }

    // The first minute holds the heaps' filling; the growth is measured after it.
    const std::vector<Sample> settled(samples.begin() + (samples.size() > 2 ? 1 : 0), samples.end());
    const double perMinute = slopePerMinute(settled);
    const int readingsMeasured = settled.back().readings - settled.front().readings;
    int rising = 0;
    for (std::size_t i = 1; i < settled.size(); ++i) rising += settled[i].kib > settled[i - 1].kib;
    std::printf("resident %ld kB after minute %d, %ld kB after minute %d: %+.1f kB a minute (least squares), "
                "%+.0f bytes a reading over %d readings; rose in %d of %zu minutes\n",
                settled.front().kib, int(settled.front().minute + 0.5), settled.back().kib,
                int(settled.back().minute + 0.5), perMinute,
                readingsMeasured > 0 ? double(settled.back().kib - settled.front().kib) * 1024.0 / readingsMeasured : 0.0,
                readingsMeasured, rising, settled.size() - 1);
    return 0;
}

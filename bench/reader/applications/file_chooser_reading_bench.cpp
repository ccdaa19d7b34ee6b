// The GTK file chooser's first reading: ctrl+o in the GTK test program opens "Open File", and the
// real Ondix reads where the focus landed. Over several openings, prints the median and the 95th
// percentile of
//  - key to first reading (what the user waits for, xdotool's start included);
//  - the application's share: key to the focus gain that reading is about, as this process hears
//    it on the accessibility bus (the program builds and shows the dialog meanwhile);
//  - Ondix's own share: that focus gain to the reading handed to the speech engine (routing the
//    event, the reading's calls into the program and the waits for their answers, composing).
// Goal: Ondix's own share at most 150 ms. Run on a virtual display: scripts/with-display.sh.
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/bench_percentile.h"
#include "reader_desktop.h"
#include "test_support.h"

namespace {

constexpr int kOpenings = 30;

std::int64_t nowUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);  // the clock of Ondix's trace and of the focus log
    return std::int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void print(const char* what, const std::vector<double>& ms) {
    std::printf("  %-34s median %4.0f ms, p95 %4.0f ms\n", what, percentile(ms, 0.5), percentile(ms, 0.95));
}

}  // namespace

int main() {
    testsupport::ReaderDesktop desktop;
    std::string why;
    const std::string window =
        desktop.openWithReader({ONDIX_GTK_TEST_APP_PATH}, true, "^Ondix GTK Test$", "shift+Tab Tab", why);
    if (window.empty()) {
        std::printf("GTK test program not read: %s\n", why.c_str());
        return 1;
    }
    desktop.listenToFocus();
    std::vector<double> total, application, ondix;
    std::string firstReading;
    int missed = 0;
    for (int i = 0; i < kOpenings; ++i) {
        desktop.waitForQuiet();
        const std::size_t before = desktop.spoken().size();
        const std::int64_t pressed = nowUs();
        desktop.keys(window, "ctrl+o");
        const int index = desktop.waitSpoken(before, [](const std::string&) { return true; }, std::chrono::seconds(20));
        if (index < 0) {
            ++missed;
        } else {
            const testsupport::Spoken reading = desktop.spoken()[std::size_t(index)];
            if (firstReading.empty()) firstReading = reading.text;
            total.push_back(double(reading.timeUs - pressed) / 1000.0);
            // The gain read: the last one heard before the reading.
            std::int64_t gain = 0;
            for (const testsupport::Spoken& g : desktop.focusGainsSince(pressed))
                if (g.timeUs <= reading.timeUs) gain = g.timeUs;
            if (gain) {
                application.push_back(double(gain - pressed) / 1000.0);
                ondix.push_back(double(reading.timeUs - gain) / 1000.0);
            }
        }
        desktop.waitForQuiet();
        desktop.typeKeys("Escape");
        desktop.waitForQuiet();
    }
    std::printf("GTK file chooser, first reading over %d openings (%d not read); load: %s\n", kOpenings, missed,
                apptest::Shell("cat /proc/loadavg").c_str());
    std::printf("  first reading: %s\n", firstReading.c_str());
    print("key to first reading", total);
    print("application (key to focus gain)", application);
    print("Ondix (focus gain to reading)", ondix);
    std::printf("  goal: Ondix's own share <= 150 ms\n");
    return 0;
}

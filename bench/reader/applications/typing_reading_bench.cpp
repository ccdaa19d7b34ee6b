// How long a user waits to hear typing and caret moves in the GTK test program's text view, with the
// real Ondix reading: from the key sent (xdotool) to the reading handed to the speech engine (the
// reader's trace), for a typed character (which speaks the character after the caret) and for a
// caret move (Left, which speaks the character it crosses). Prints the median and the 95th
// percentile of each, with the machine's load. The key's time includes starting xdotool. Run on a
// virtual display: scripts/with-display.sh.
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "reader_desktop.h"
#include "test_support.h"
#include "bench/support/bench_percentile.h"

namespace {

constexpr int kRounds = 20;

std::int64_t nowUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// One key into the window; the time to the first reading after it in ms, or none within 5 s.
std::optional<double> keyToReading(testsupport::ReaderDesktop& desktop, const std::string& window,
                                   const std::string& key) {
    desktop.waitForQuiet();
    const std::size_t before = desktop.spoken().size();
    const std::int64_t sent = nowUs();
    desktop.keys(window, key);
    const int index = desktop.waitSpoken(before, [](const std::string&) { return true; }, std::chrono::seconds(5));
    if (index < 0) return std::nullopt;
    return double(desktop.spoken()[std::size_t(index)].timeUs - sent) / 1000.0;
}

void print(const char* what, const std::vector<double>& ms, int missed) {
    std::printf("%-18s median %.0f ms, p95 %.0f ms (%zu read, %d not read)\n", what, percentile(ms, 0.5),
                percentile(ms, 0.95), ms.size(), missed);
}

}  // namespace

int main() {
    testsupport::ReaderDesktop desktop;
    desktop.readCaretToo();
    std::string why;
    const std::string window =
        desktop.openWithReader({ONDIX_GTK_TEST_APP_PATH}, true, "^Ondix GTK Test$", "shift+Tab Tab", why);
    if (window.empty()) {
        std::printf("GTK test program not read: %s\n", why.c_str());
        return 1;
    }
    desktop.lastStarted().send("focus text");
    // The caret at the start of the last line: each typed character then has one after it to speak.
    desktop.keys(window, "ctrl+End Home");
    std::vector<double> typed, moved;
    int typedMissed = 0, movedMissed = 0;
    for (int round = 0; round < kRounds; ++round) {
        if (auto ms = keyToReading(desktop, window, "a")) typed.push_back(*ms);
        else ++typedMissed;
        if (auto ms = keyToReading(desktop, window, "Left")) moved.push_back(*ms);
        else ++movedMissed;
        desktop.keys(window, "Right");
    }
    std::printf("GTK text view, key to reading, %d rounds; load: %s\n", kRounds, apptest::Shell("uptime").c_str());
    print("typed character", typed, typedMissed);
    print("caret move (Left)", moved, movedMissed);
    return 0;
}

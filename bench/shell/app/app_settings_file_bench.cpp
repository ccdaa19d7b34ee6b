// The start and the first save of the real program with a settings file of the usual size and one a
// little under the largest it reads (4 MiB, grown by a broken writer or a sync tool), on a display
// with a window manager (evilwm). Each run gets a fresh sandbox. Printed per file size, as median
// and range over the runs:
//  - start: from starting the process until it says it has started ("started normal");
//  - resident memory 2 s after that;
//  - first save: the program key with T typed at once after the start, until the file holds the
//    larger-text switch.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app_sandbox.h"
#include "app_screen.h"
#include "test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

std::string GrownSettings(std::size_t bytes) {
    std::string text = "hideOnStartup=0\r\n[Reader]\r\nrate=3\r\n[Grown]\r\n";
    for (int i = 0; text.size() < bytes; ++i)
        text += "entry" + std::to_string(i) + "=a value that a broken writer wrote again and again\r\n";
    return text;
}

bool LargerTextSaved(const std::string& file) {
    const std::string text = testsupport::readFile(file);
    const std::size_t group = text.find("[Text]\r\n");
    return group != std::string::npos && text.find("mode=1\r\n", group) != std::string::npos;
}

struct Run {
    double startSeconds = -1;
    double residentMiB = -1;
    double saveSeconds = -1;  // -1: not saved within the bound
};

Run MeasureOnce(const std::string& settings) {
    Run run;
    apptest::AppSandbox box;
    box.WriteUserSettings(settings);
    const Clock::time_point started = Clock::now();
    apptest::AppProcess app(box, {"--noupdate"});
    if (!testsupport::waitFor([&] { return box.CountTrace("started normal") > 0; }, std::chrono::seconds(120)))
        return run;
    run.startSeconds = std::chrono::duration<double>(Clock::now() - started).count();

    const Clock::time_point typed = Clock::now();
    if (std::system("timeout 20 xdotool keydown Insert key t keyup Insert >/dev/null 2>&1") == 0 &&
        testsupport::waitFor([&] { return LargerTextSaved(box.UserSettings()); }, std::chrono::seconds(60)))
        run.saveSeconds = std::chrono::duration<double>(Clock::now() - typed).count();

    const Clock::time_point settle = started + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(run.startSeconds + 2));
    std::this_thread::sleep_until(settle);
    run.residentMiB = ResidentKiB(app.pid()) / 1024.0;
    return run;
}

void Print(const char* what, std::vector<double> values, const char* unit) {
    const std::size_t missing = std::count(values.begin(), values.end(), -1.0);
    values.erase(std::remove(values.begin(), values.end(), -1.0), values.end());
    if (values.empty()) {
        std::printf("  %-12s none of the runs\n", what);
        return;
    }
    std::sort(values.begin(), values.end());
    std::printf("  %-12s median %.3f %s (%.3f-%.3f)", what, values[values.size() / 2], unit, values.front(),
                values.back());
    if (missing) std::printf(", %zu run(s) without", missing);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    apptest::DesktopWindowManager windowManager;
    if (!windowManager.running()) {
        std::printf("no window manager (evilwm) on the display: nothing measured\n");
        return 1;
    }
    struct Size {
        const char* name;
        std::size_t bytes;
    };
    for (const Size size : {Size{"40 KB", 40'000}, Size{"4.1 MB", 4'100'000}}) {
        const std::string settings = GrownSettings(size.bytes);
        std::vector<double> start, resident, save;
        for (int i = 0; i < runs; ++i) {
            const Run run = MeasureOnce(settings);
            start.push_back(run.startSeconds);
            resident.push_back(run.residentMiB);
            save.push_back(run.saveSeconds);
        }
        std::printf("settings file of %s (%zu bytes), %d runs:\n", size.name, settings.size(), runs);
        Print("start", start, "s");
        Print("resident", resident, "MiB");
        Print("first save", save, "s");
    }
    return 0;
}

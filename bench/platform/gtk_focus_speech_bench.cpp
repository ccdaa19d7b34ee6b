// Focus to speech: the GTK3 test program's time stamp of a focus gain (Tab to its check box) to the
// first byte of Ondix's reading at an ALSA file device (seen by inotify), over 30 presses; prints the
// median and the 95th percentile. Goals: median at most 25 ms, 95th percentile at most 50 ms.
// With the argument "flood", programs that do not hold the focus flood the accessibility bus
// meanwhile: a second test program (300 labels renamed and half of them shown or hidden every 50 ms,
// and 1,000 list rows added and removed a second) and, when it is installed, an xfce4-terminal
// printing without end. Goal: 95th percentile at most 150 ms, with Ondix's CPU share small and its
// memory flat; both are printed, with the machine's load.
// With the argument "gtk4", the same Tabs in our GTK 4 test window (python), a program that serves the
// accessibility bus itself: its figure stands beside GTK3's.
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app_sandbox.h"
#include "bench/support/played_audio.h"
#include "gtk_desktop.h"
#include "process_cpu.h"
#include "test_support.h"

namespace {

constexpr int kPresses = 30;

// The measured program's window. The flooding program opens a window of the same title, so the
// window is looked up once, before that program starts, and keys go to it by its id.
std::string measuredWindow;

std::string windowOfTitle(const std::string& title) {
    std::string id;
    FILE* out = ::popen(("xdotool search --sync --name '^" + title + "$' 2>/dev/null").c_str(), "r");
    if (!out) return id;
    char line[64];
    if (std::fgets(line, sizeof line, out)) id = std::to_string(std::atoll(line));
    ::pclose(out);
    return id;
}

void keys(const std::string& arguments) {
    std::system(("xdotool windowactivate --sync " + measuredWindow + " " + arguments + " >/dev/null 2>&1").c_str());
}

std::int64_t timeStampOf(const std::string& line) {
    const auto space = line.rfind(' ');
    return space == std::string::npos ? 0 : std::atoll(line.c_str() + space + 1);
}

// A process's resident memory in MiB (0 when it cannot be read).
double residentMiB(long pid) {
    FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!status) return 0;
    char line[256];
    double kib = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmRSS:", 6) == 0) kib = std::atof(line + 6);
    std::fclose(status);
    return kib / 1024.0;
}

std::string loadAverage() {
    FILE* in = std::fopen("/proc/loadavg", "r");
    if (!in) return "?";
    char line[128] = {};
    if (!std::fgets(line, sizeof line, in)) line[0] = 0;
    std::fclose(in);
    std::string text = line;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const bool flood = argc > 1 && std::strcmp(argv[1], "flood") == 0;
    const bool gtk4 = argc > 1 && std::strcmp(argv[1], "gtk4") == 0;
    if (!std::getenv("ONDIX_GTK_TEST_APP")) ::setenv("ONDIX_GTK_TEST_APP", ONDIX_GTK_TEST_APP_PATH, 1);
    apptest::AppSandbox box;
    box.WriteUserSettings("hideOnStartup=1\r\n[Reader]\r\nmode=1\r\nreadingMode=7\r\n");
    const std::string played = box.home + "/played.raw";
    testsupport::writeFile(box.home + "/.asoundrc", "pcm.!default { type file; slave.pcm \"null\"; file \"" + played +
                                                         "\"; format \"raw\" }\n");
    box.extraEnv = {"JACK_NO_START_SERVER=1"};
    testsupport::GtkDesktop desktop;
    apptest::AppProcess ondix(box, {"--noupdate"});
    if (!box.WaitForTrace("started normal", 1, std::chrono::seconds(180))) {  // a loaded machine starts slowly
        std::printf("Ondix did not start\n");
        return 1;
    }
    std::unique_ptr<testsupport::Child> gtk4App;
    if (gtk4) {
        gtk4App = std::make_unique<testsupport::Child>(
            std::vector<std::string>{"/usr/bin/python3", ONDIX_SOURCE_DIR "/tests/platform/automation/gtk4_test_app.py"},
            true);
        if (gtk4App->waitForLine("ready", std::chrono::seconds(90)).empty()) {
            std::printf("the GTK 4 program did not start\n");
            return 1;
        }
    }
    testsupport::Child& measured = gtk4 ? *gtk4App : desktop.app();
    measuredWindow = windowOfTitle(gtk4 ? "Ondix GTK4 Test" : "Ondix GTK Test");
    // Until Ondix's listeners have reached the program, Tabs are not heard.
    measured.send("focus check");
    const bool ready = testsupport::waitFor([&] {
        keys("key shift+Tab");
        const std::size_t before = sizeOf(played);
        keys("key Tab");
        return testsupport::waitFor([&] { return sizeOf(played) > before; }, std::chrono::seconds(2));
    }, std::chrono::seconds(60));
    if (!ready) {
        std::printf("no reading was heard\n");
        return 1;
    }

    std::unique_ptr<testsupport::Child> flooder, terminal;
    bool terminalPrinting = false;
    if (flood) {
        flooder = std::make_unique<testsupport::Child>(
            std::vector<std::string>{std::getenv("ONDIX_GTK_TEST_APP")}, true);
        if (flooder->waitForLine("ready", std::chrono::seconds(90)).empty()) {
            std::printf("the flooding program did not start\n");
            return 1;
        }
        flooder->send("flood 300");
        flooder->waitForLine("done flood", std::chrono::seconds(30));
        if (std::system("command -v xfce4-terminal >/dev/null 2>&1") == 0) {
            terminal = std::make_unique<testsupport::Child>(std::vector<std::string>{
                "xfce4-terminal", "--disable-server", "--title", "Printing", "-x", "sh", "-c",
                "while :; do seq 1 2000; done"});
            terminalPrinting = !windowOfTitle("Printing").empty();
        }
        // The flooding windows may have taken the keyboard as they opened; the measured one gets it
        // back before the presses.
        keys("");
        waitForSilence(played, 1000, 20000);
    }
    const double cpuBefore = testsupport::ProcessCpuSeconds(ondix.pid());
    const double memoryBefore = residentMiB(ondix.pid());
    const std::int64_t startUs = nowUs();

    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(watch, played.c_str(), IN_MODIFY);
    std::vector<double> latencies;
    for (int i = 0; i < kPresses; ++i) {
        keys("key shift+Tab");
        waitForSilence(played, 400, 10000);
        while (measured.waitForLine("focus", std::chrono::milliseconds(0)) != "") {
        }
        char drain[4096];
        while (::read(watch, drain, sizeof drain) > 0) {
        }
        keys("key Tab");
        pollfd fd{watch, POLLIN, 0};
        std::int64_t firstByte = 0;
        if (::poll(&fd, 1, 5000) == 1) firstByte = nowUs();
        const std::string line = measured.waitForLine("focus check", std::chrono::seconds(5));
        if (!firstByte || line.empty()) continue;
        latencies.push_back(double(firstByte - timeStampOf(line)) / 1000.0);
    }
    ::close(watch);
    const double seconds = double(nowUs() - startUs) / 1e6;
    const double cpuShare = (testsupport::ProcessCpuSeconds(ondix.pid()) - cpuBefore) / seconds;
    const double memoryAfter = residentMiB(ondix.pid());
    if (latencies.empty()) {
        std::printf("no measurement\n");
        return 1;
    }
    std::sort(latencies.begin(), latencies.end());
    const double median = latencies[latencies.size() / 2];
    const double p95 = latencies[std::min(latencies.size() - 1, std::size_t(latencies.size() * 95 / 100))];
    std::printf("focus to first audio byte%s over %zu of %d Tab presses: median %.1f ms, 95th percentile %.1f ms "
                "(goal %s)\n",
                flood ? " under a flood of events" : gtk4 ? " in a GTK 4 window" : "", latencies.size(), kPresses, median, p95,
                flood ? "95th <= 150 ms" : "median <= 25 ms, 95th <= 50 ms");
    if (flood)
        std::printf("flooding: a test program's 300 labels every 50 ms%s\n",
                    terminalPrinting ? " and an xfce4-terminal printing without end"
                                     : " (xfce4-terminal is not installed: no terminal)");
    std::printf("Ondix over %.0f s: %.0f %% of a core; resident memory %.0f MiB at the start, %.0f MiB at the end\n",
                seconds, cpuShare * 100.0, memoryBefore, memoryAfter);
    std::printf("load average: %s\n", loadAverage().c_str());
    return 0;
}

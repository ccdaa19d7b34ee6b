// Focus to speech: the GTK3 test program's time stamp of a focus gain (Tab to its check box) to the
// first byte of Ondix's reading at an ALSA file device (seen by inotify), over 30 presses; prints the
// median and the 95th percentile. Goals: median at most 25 ms, 95th percentile at most 50 ms.
// With the argument "flood", a second test program floods the accessibility bus meanwhile (300
// labels renamed and half of them shown or hidden, and 1,000 list rows added and removed a second):
// goal, 95th percentile at most 150 ms.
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

    std::unique_ptr<testsupport::Child> flooder;
    if (flood) {
        flooder = std::make_unique<testsupport::Child>(
            std::vector<std::string>{std::getenv("ONDIX_GTK_TEST_APP")}, true);
        if (flooder->waitForLine("ready", std::chrono::seconds(90)).empty()) {
            std::printf("the flooding program did not start\n");
            return 1;
        }
        flooder->send("flood 300");
        flooder->waitForLine("done flood", std::chrono::seconds(30));
    }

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
    return 0;
}

// Per application, step through its controls (Tab, or Down in an open menu) with the real Ondix
// reading the focus, and print:
//  - the share of steps read correctly: exactly one reading after the key, and it holds the name
//    AT-SPI gives the newly focused object (ReaderDesktop::checkFocusReading);
//  - key to first reading and focus event to first reading (median and 95th percentile), the focus
//    event as this process hears it on the accessibility bus;
//  - what was wrong in each step that was not read correctly.
// Applications that are not installed are left out with a line saying so. An argument measures only
// the applications whose label holds it ("Qt", "web form").
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "reader_desktop.h"
#include "test_support.h"
#include "bench/support/bench_percentile.h"

namespace {

constexpr int kSteps = 12;

struct Application {
    std::string label;
    std::vector<std::string> argv;
    std::string windowRegex;
    std::string setupKeys;  // typed once before the steps (open a menu, a find bar)
    std::string stepKey;    // the key of each step
    std::string warmUpKeys = "Tab";  // keys that move the focus back and forth until Ondix is heard
    bool ours = false;               // a test program of ours: it talks on its stdin and stdout
};

bool installed(const std::string& program) {
    return program[0] == '/' ? ::access(program.c_str(), X_OK) == 0
                             : !apptest::Shell("command -v " + program + " 2>/dev/null").empty();
}

void measure(testsupport::ReaderDesktop& desktop, const Application& app) {
    if (!installed(app.argv[0])) {
        std::printf("%-22s not installed\n", app.label.c_str());
        return;
    }
    desktop.start(app.argv, app.ours);
    const std::string window = desktop.waitForWindow(app.windowRegex, std::chrono::seconds(120));
    if (window.empty() || !desktop.warmUp(window, app.warmUpKeys, std::chrono::seconds(90))) {
        std::printf("%-22s did not start or was not read\n", app.label.c_str());
        return;
    }
    desktop.waitForQuiet();
    const std::size_t before = desktop.spoken().size();
    desktop.keys(window, app.setupKeys);
    if (!app.setupKeys.empty())
        desktop.waitSpoken(before, [](const std::string&) { return true; }, std::chrono::seconds(15));
    int correct = 0;
    std::vector<double> fromKey, fromFocus;
    std::string wrong;
    for (int i = 0; i < kSteps; ++i) {
        const auto step = desktop.checkFocusReading(window, app.stepKey);
        if (step.difference.empty()) ++correct;
        else wrong += "    " + step.difference + "\n";
        if (step.keyToReadingMs) fromKey.push_back(*step.keyToReadingMs);
        if (step.focusToReadingMs) fromFocus.push_back(*step.focusToReadingMs);
    }
    std::printf("%-22s %2d/%2d steps read correctly (%3.0f %%); key to reading median %.0f ms, p95 %.0f ms; "
                "focus event to reading median %.0f ms, p95 %.0f ms\n%s",
                app.label.c_str(), correct, kSteps, 100.0 * correct / kSteps, percentile(fromKey, 0.5),
                percentile(fromKey, 0.95), percentile(fromFocus, 0.5), percentile(fromFocus, 0.95), wrong.c_str());
    std::fflush(stdout);
    desktop.keys(window, "Escape Escape alt+F4");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string source = ONDIX_SOURCE_PATH;
    const std::string data = source + "/tests/reader/applications/data";
    testsupport::TempDir home("ondix-bench-apps");
    testsupport::makeDirs(home.path() + "/firefox");
    testsupport::writeFile(home.path() + "/firefox/user.js", testsupport::readFile(data + "/firefox-user.js"));
    testsupport::ReaderDesktop desktop;
    if (!desktop.startReader()) {
        std::printf("Ondix did not start\n");
        return 1;
    }
    desktop.listenToFocus();
    const std::string qt = source + "/tests/platform/automation/qt_test_app.py";
    const std::vector<Application> apps = {
        {"GTK3 test program", {ONDIX_GTK_TEST_APP_PATH}, "^Ondix GTK Test$", "", "Tab", "shift+Tab Tab", true},
        {"Qt 5 test program", {"/usr/bin/python3", qt, "5"}, "^Ondix Qt Test$", "", "Tab", "shift+Tab Tab", true},
        {"Qt 6 test program", {"/usr/bin/python3", qt, "6"}, "^Ondix Qt Test$", "", "Tab", "shift+Tab Tab", true},
        {"firefox-esr web form",
         {"firefox-esr", "--no-remote", "--new-instance", "--profile", home.path() + "/firefox", "file://" + data + "/form.html"},
         "^Ondix Form", "", "Tab", "shift+Tab Tab"},
        {"chromium web form",
         {"chromium", "--force-renderer-accessibility", "--no-first-run", "--no-default-browser-check",
          "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-sandbox",
          "--proxy-server=127.0.0.1:9", "--user-data-dir=" + home.path() + "/chromium", "file://" + data + "/form.html"},
         "^Ondix Form", "", "Tab"},
        {"mousepad (GTK3)", {"mousepad", "--disable-server"}, "Mousepad$", "F10", "Down", "ctrl+f Escape"},
        {"featherpad (Qt5)", {"featherpad", "--standalone"}, "^Untitled", "keydown alt sleep 0.3 key f sleep 0.3 keyup alt",
         "Down", "ctrl+f Escape"},
        {"libreoffice-writer", {"lowriter", "--norestore", "--nologo", "--nolockcheck",
                                "-env:UserInstallation=file://" + home.path() + "/office"},
         "LibreOffice Writer$", "alt+o", "Down", "alt+o Escape Escape"},
        {"xfce4-terminal", {"xfce4-terminal", "--disable-server"}, "^Terminal", "Escape F10", "Down", "F10"},
    };
    std::printf("steps per application: %d; load: %s\n", kSteps, apptest::Shell("uptime").c_str());
    std::fflush(stdout);
    // An argument picks the applications whose label holds it.
    for (const Application& app : apps)
        if (argc < 2 || app.label.find(argv[1]) != std::string::npos) measure(desktop, app);
    return 0;
}

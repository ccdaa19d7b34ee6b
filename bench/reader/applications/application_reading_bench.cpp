// Per application, Tab through its controls with the real Ondix reading the focus, and print:
//  - the share of steps read correctly: exactly one reading after the key, and it holds the name
//    AT-SPI gives the newly focused object (its role and state are the reading's own words);
//  - key to first reading and focus event to first reading (median and 95th percentile), the focus
//    event as this process hears it on the accessibility bus.
// Applications that are not installed are left out with a line saying so.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/automation/automation.h"
#include "platform/core/utf8.h"
#include "platform/real/atspi/atspi_automation.h"
#include "reader_desktop.h"
#include "test_support.h"

namespace {

constexpr int kSteps = 12;

std::int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The focus events this process hears: time and name of the newly focused object.
class FocusLog : public platform::FocusChangedEventHandler {
public:
    void handleFocusChangedEvent(const platform::ElementPtr& sender) override {
        const std::int64_t at = nowUs();
        auto name = sender->currentName();
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back({at, name.ok() ? platform::toUtf8(name.value()) : std::string()});
    }
    std::vector<testsupport::Spoken> since(std::int64_t from) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<testsupport::Spoken> out;
        for (const auto& e : events_)
            if (e.timeUs >= from) out.push_back(e);
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<testsupport::Spoken> events_;
};

struct Application {
    std::string label;
    std::vector<std::string> argv;
    std::string windowRegex;
    std::string setupKeys;  // typed once before the steps
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(double(values.size()) * p))];
}

bool installed(const std::string& program) {
    return program[0] == '/' ? ::access(program.c_str(), X_OK) == 0
                             : apptest::Shell("command -v " + program + " 2>/dev/null").size() > 0;
}

void measure(testsupport::ReaderDesktop& desktop, FocusLog& focus, const Application& app) {
    if (!installed(app.argv[0])) {
        std::printf("%-22s not installed\n", app.label.c_str());
        return;
    }
    desktop.start(app.argv);
    const std::string window = desktop.waitForWindow(app.windowRegex, std::chrono::seconds(120));
    if (window.empty() || !desktop.warmUp(window, "Tab", std::chrono::seconds(90))) {
        std::printf("%-22s did not start or was not read\n", app.label.c_str());
        return;
    }
    desktop.keys(window, app.setupKeys);
    int correct = 0, steps = 0;
    std::vector<double> fromKey, fromFocus;
    for (int i = 0; i < kSteps; ++i) {
        // The previous reading is over: nothing new for a moment (bounded).
        std::size_t count = desktop.spoken().size();
        testsupport::waitFor([&] {
            const std::size_t now = desktop.spoken().size();
            if (now != count) {
                count = now;
                return false;
            }
            return testsupport::waitFor([&] { return desktop.spoken().size() != count; }, std::chrono::milliseconds(600)) ==
                   false;
        }, std::chrono::seconds(10));
        const std::size_t before = desktop.spoken().size();
        const std::int64_t pressed = nowUs();
        desktop.keys(window, "Tab");
        ++steps;
        if (desktop.waitSpoken(before, [](const std::string&) { return true; }, std::chrono::seconds(5)) < 0) continue;
        // Everything this key made Ondix say (bounded wait for a second reading).
        testsupport::waitFor([&] { return desktop.spoken().size() > before + 1; }, std::chrono::milliseconds(1500));
        const auto said = desktop.spoken();
        const auto focusEvents = focus.since(pressed);
        const testsupport::Spoken& first = said[before];
        fromKey.push_back(double(first.timeUs - pressed) / 1000.0);
        if (!focusEvents.empty()) fromFocus.push_back(double(first.timeUs - focusEvents.back().timeUs) / 1000.0);
        const std::string name = focusEvents.empty() ? std::string() : focusEvents.back().text;
        if (said.size() == before + 1 && !focusEvents.empty() && first.text.find(name) != std::string::npos) ++correct;
    }
    std::printf("%-22s %2d/%2d steps read correctly (%3.0f %%); key to reading median %.1f ms, p95 %.1f ms; "
                "focus event to reading median %.1f ms, p95 %.1f ms\n",
                app.label.c_str(), correct, steps, steps ? 100.0 * correct / steps : 0.0, percentile(fromKey, 0.5),
                percentile(fromKey, 0.95), percentile(fromFocus, 0.5), percentile(fromFocus, 0.95));
    std::fflush(stdout);
    desktop.keys(window, "alt+F4");
}

}  // namespace

int main() {
    const std::string source = ONDIX_SOURCE_PATH;
    const std::string data = source + "/tests/reader/applications/data";
    testsupport::TempDir home("ondix-bench-apps");
    testsupport::writeFile(home.path() + "/firefox/user.js", testsupport::readFile(data + "/firefox-user.js"));
    testsupport::ReaderDesktop desktop;
    if (!desktop.startReader()) {
        std::printf("Ondix did not start\n");
        return 1;
    }
    auto automation = platform::makeAtspiAutomation();
    auto focus = std::make_shared<FocusLog>();
    automation->addFocusChangedEventHandler(nullptr, focus);
    const std::string qt = source + "/tests/platform/automation/qt_test_app.py";
    const std::vector<Application> apps = {
        {"GTK3 test program", {ONDIX_GTK_TEST_APP_PATH}, "^Ondix GTK Test$", ""},
        {"Qt 5 test program", {"/usr/bin/python3", qt, "5"}, "^Ondix Qt Test$", ""},
        {"Qt 6 test program", {"/usr/bin/python3", qt, "6"}, "^Ondix Qt Test$", ""},
        {"firefox-esr web form",
         {"firefox-esr", "--no-remote", "--new-instance", "--profile", home.path() + "/firefox", "file://" + data + "/form.html"},
         "^Ondix Form", ""},
        {"mousepad (GTK3)", {"mousepad", "--disable-server"}, "Mousepad$", "ctrl+f"},
        {"featherpad (Qt5)", {"featherpad", "--standalone"}, "FeatherPad$", "ctrl+f"},
        {"libreoffice-writer", {"lowriter", "--norestore", "--nologo", "--nolockcheck",
                                "-env:UserInstallation=file://" + home.path() + "/office"}, "LibreOffice Writer$", "alt+o h"},
        {"xfce4-terminal", {"xfce4-terminal", "--disable-server"}, "Terminal", "ctrl+shift+p"},
    };
    std::printf("Tab steps per application: %d; load: %s\n", kSteps, apptest::Shell("uptime").c_str());
    for (const Application& app : apps) measure(desktop, *focus, app);
    automation->removeAllEventHandlers();
    return 0;
}

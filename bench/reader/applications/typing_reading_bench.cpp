// How long a user waits to hear typing and caret moves, with the real Ondix reading: from the key
// (sent with XTest from this process) to the first byte of the reading at an ALSA file device (seen
// by inotify), for a typed character (which speaks the character after the caret) and a caret move
// (Left, which speaks the character it crosses), in the GTK test program's text view, a text area in
// firefox-esr and a libreoffice-writer document. Prints the median and the 95th percentile of each
// (goal: median at most 50 ms), where the time went (medians of: the key to the application's first
// text or caret event as this process hears it on the accessibility bus, that event to the reading
// handed to speech as Ondix's trace records it, that reading to its first audio byte), and the
// machine's load. Arguments name the applications to measure (gtk, firefox, libreoffice; all by
// default); one that is not installed is left out. Run on a virtual display: scripts/with-display.sh.
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/bench_percentile.h"
#include "bench/support/played_audio.h"
#include "platform/automation/automation.h"
#include "platform/real/atspi/atspi_automation.h"
#include "reader_desktop.h"
#include "test_support.h"

// Last: Xlib defines macros (None, Bool, True) that the headers above use as names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

constexpr int kRounds = 20;

// When this process heard text and caret events of any application (its own connection to the bus).
class EventClock : public platform::AutomationEventHandler {
public:
    void handleAutomationEvent(const platform::ElementPtr&, platform::EventId) override {
        const std::int64_t at = nowUs();
        std::lock_guard<std::mutex> lock(mutex_);
        times_.push_back(at);
    }
    // The first heard at or after `timeUs`.
    std::optional<std::int64_t> firstSince(std::int64_t timeUs) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::int64_t t : times_)
            if (t >= timeUs) return t;
        return std::nullopt;
    }

private:
    std::mutex mutex_;
    std::vector<std::int64_t> times_;
};

struct Application {
    std::string name;
    std::vector<std::string> argv;
    bool ours = false;
    std::string windowRegex;
    std::string warmUpKeys;
    std::string focusCommand;  // for a program of ours: the command that puts the focus in the text
    std::string setUpKeys;     // leave the caret before text, so that a typed key has a character after it
};

struct Timings {
    std::vector<double> toAudio, toEvent, eventToReading, readingToAudio;
    int missed = 0;
};

struct Measurer {
    testsupport::ReaderDesktop& desktop;
    Display* display;
    int watch;
    std::string played;
    EventClock& events;

    // One key: press and release by XTest, then the first audio byte within 5 s.
    void measure(KeySym keysym, Timings& timings) {
        waitForSilence(played, 400, 10000);
        desktop.waitForQuiet();
        char drain[4096];
        while (::read(watch, drain, sizeof drain) > 0) {
        }
        const std::size_t before = desktop.spoken().size();
        const KeyCode code = XKeysymToKeycode(display, keysym);
        const std::int64_t sent = nowUs();
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XFlush(display);
        pollfd fd{watch, POLLIN, 0};
        if (::poll(&fd, 1, 5000) != 1) {
            ++timings.missed;
            return;
        }
        const std::int64_t audio = nowUs();
        timings.toAudio.push_back(double(audio - sent) / 1000.0);
        const int index = desktop.waitSpoken(before, [](const std::string&) { return true; }, std::chrono::seconds(2));
        const std::optional<std::int64_t> event = events.firstSince(sent);
        if (event) timings.toEvent.push_back(double(*event - sent) / 1000.0);
        if (index >= 0) {
            const std::int64_t reading = desktop.spoken()[std::size_t(index)].timeUs;
            if (event) timings.eventToReading.push_back(double(reading - *event) / 1000.0);
            timings.readingToAudio.push_back(double(audio - reading) / 1000.0);
        }
    }
};

void print(const std::string& what, const Timings& t) {
    auto median = [](const std::vector<double>& v) { return percentile(v, 0.5); };
    std::printf("%-34s median %.0f ms, p95 %.0f ms (%zu heard, %d not heard); medians: key to event %.0f ms, "
                "event to reading %.0f ms, reading to audio %.0f ms\n",
                what.c_str(), median(t.toAudio), percentile(t.toAudio, 0.95), t.toAudio.size(), t.missed,
                median(t.toEvent), median(t.eventToReading), median(t.readingToAudio));
}

bool measureApplication(const Application& app, Display* display) {
    if (!app.ours && apptest::Shell("command -v " + app.argv[0] + " 2>/dev/null").empty()) {
        std::printf("%s: not installed, left out\n", app.name.c_str());
        return true;
    }
    testsupport::TempDir home("ondix-typing-bench");
    const std::string played = home.path() + "/played.raw";
    testsupport::ReaderDesktop desktop;
    desktop.readCaretToo();
    desktop.playTo(played);
    auto automation = platform::makeAtspiAutomation(3000);
    auto events = std::make_shared<EventClock>();
    auto root = automation->getRootElement();
    if (root.failed()) {
        std::printf("%s: no accessibility desktop\n", app.name.c_str());
        return false;
    }
    for (platform::EventId id : {platform::eventid::TextSelectionChanged, platform::eventid::TextChanged})
        automation->addAutomationEventHandler(id, root.value(), platform::TreeScope::Subtree, nullptr, events);
    std::string why;
    const std::string window = desktop.openWithReader(app.argv, app.ours, app.windowRegex, app.warmUpKeys, why);
    if (window.empty()) {
        std::printf("%s: not read: %s\n", app.name.c_str(), why.c_str());
        return false;
    }
    if (!app.focusCommand.empty()) desktop.lastStarted().send(app.focusCommand);
    desktop.keys(window, app.setUpKeys);
    testsupport::waitFor([&] { return sizeOf(played) > 0; }, std::chrono::seconds(10));
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(watch, played.c_str(), IN_MODIFY);
    Measurer measurer{desktop, display, watch, played, *events};
    Timings typed, moved;
    for (int round = 0; round < kRounds; ++round) {
        measurer.measure(XK_a, typed);
        measurer.measure(XK_Left, moved);
        desktop.keys(window, "Right");
    }
    ::close(watch);
    automation->removeAllEventHandlers();
    print(app.name + ": typed character", typed);
    print(app.name + ": caret move (Left)", moved);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> wanted(argv + 1, argv + argc);
    auto wants = [&](const std::string& name) {
        if (wanted.empty()) return true;
        for (const std::string& w : wanted)
            if (w == name) return true;
        return false;
    };
    const std::string data = std::string(ONDIX_SOURCE_PATH) + "/tests/reader/applications/data";
    testsupport::TempDir firefoxProfile("ondix-firefox");
    testsupport::writeFile(firefoxProfile.path() + "/user.js", testsupport::readFile(data + "/firefox-user.js"));
    testsupport::TempDir officeProfile("ondix-office");
    // Each leaves the caret before text: the text view at the start of its last line, the others
    // at the start of a word typed first.
    const std::vector<Application> applications = {
        {"gtk", {ONDIX_GTK_TEST_APP_PATH}, true, "^Ondix GTK Test$", "shift+Tab Tab", "focus text", "ctrl+End Home"},
        {"firefox",
         {"firefox-esr", "--no-remote", "--new-instance", "--profile", firefoxProfile.path(),
          "file://" + data + "/typing.html"},
         false, "^Ondix Typing", "Tab shift+Tab", "", "shift+h e l l o Home"},
        {"libreoffice",
         {"lowriter", "--norestore", "--nologo", "--nolockcheck",
          "-env:UserInstallation=file://" + officeProfile.path()},
         false, "LibreOffice Writer$", "alt+o Escape Escape", "", "shift+h e l l o Home"},
    };
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::printf("no display\n");
        return 1;
    }
    std::printf("key to first audio byte, %d rounds each; load: %s\n", kRounds,
                apptest::Shell("cat /proc/loadavg").c_str());
    bool ok = true;
    for (const Application& app : applications)
        if (wants(app.name)) ok = measureApplication(app, display) && ok;
    std::printf("load after: %s\n", apptest::Shell("cat /proc/loadavg").c_str());
    XCloseDisplay(display);
    return ok ? 0 : 1;
}

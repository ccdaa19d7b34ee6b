// The desktop of the reading tests: window manager, accessibility bus, applications, Ondix.
#include "reader_desktop.h"

#include <cstdlib>
#include <mutex>
#include <sstream>

#include "platform/automation/automation.h"
#include "platform/core/utf8.h"
#include "platform/real/atspi/atspi_automation.h"
#include "test_support.h"

namespace testsupport {

namespace {

std::string shellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string joined(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? " | " : "") + texts[i];
    return out + "]";
}

// An expected reading written "?text" may be left out: toolkits that send two focus gains at once
// are read once, for the newer one.
std::string required(const std::string& expected) { return expected.rfind('?', 0) == 0 ? expected.substr(1) : expected; }

// An expected reading written "a||b" may be either (a toolkit that sometimes gives the caret of an
// empty field and sometimes not).
bool oneOf(const std::string& said, const std::string& expected) {
    std::size_t from = 0;
    for (;;) {
        const std::size_t bar = expected.find("||", from);
        if (said == expected.substr(from, bar == std::string::npos ? std::string::npos : bar - from)) return true;
        if (bar == std::string::npos) return false;
        from = bar + 2;
    }
}

bool matches(const std::vector<std::string>& said, const std::vector<std::string>& expected) {
    std::size_t k = 0;
    for (const std::string& e : expected) {
        const bool optional = e.rfind('?', 0) == 0;
        if (k < said.size() && oneOf(said[k], required(e))) {
            ++k;
        } else if (!optional) {
            return false;
        }
    }
    return k == said.size();
}

}  // namespace

std::string joinedSpoken(const std::vector<Spoken>& spoken, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < spoken.size(); ++i) out += "spoken: " + spoken[i].text + "\n";
    return out;
}

ReaderDesktop::ReaderDesktop() {
    ::unsetenv("NO_AT_BRIDGE");
    windowManager_ = std::make_unique<Child>(std::vector<std::string>{"evilwm"});
    // The window manager holds the display before any application maps a window.
    waitFor([] { return apptest::Shell("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") !=
                        std::string::npos; },
            std::chrono::seconds(20));
    launcher_ = std::make_unique<Child>(
        std::vector<std::string>{"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"});
    // The launcher puts the bus address on the root window once the bus runs.
    if (!waitFor([] { return apptest::Shell("xprop -root AT_SPI_BUS 2>/dev/null").find("unix:") != std::string::npos; },
                 std::chrono::seconds(30)))
        throw std::runtime_error("the accessibility bus did not start");
    // Toolkits that serve the bus only when asked (Qt, the browsers) read this switch.
    apptest::Shell("gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method "
                   "org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled '<true>' 2>&1");
}

std::int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct ReaderDesktop::FocusLog : platform::FocusChangedEventHandler {
    void handleFocusChangedEvent(const platform::ElementPtr& sender) override {
        const std::int64_t at = nowUs();
        auto name = sender->currentName();
        std::lock_guard<std::mutex> lock(mutex);
        gains.push_back({at, name.ok() ? platform::toUtf8(name.value()) : std::string()});
    }
    mutable std::mutex mutex;
    std::vector<Spoken> gains;
};

void ReaderDesktop::listenToFocus() {
    auto automation = platform::makeAtspiAutomation(3000);
    focusLog_ = std::make_shared<FocusLog>();
    automation->addFocusChangedEventHandler(nullptr, focusLog_);
    automation_ = automation;
}

std::vector<Spoken> ReaderDesktop::focusGainsSince(std::int64_t timeUs) const {
    std::vector<Spoken> out;
    if (!focusLog_) return out;
    std::lock_guard<std::mutex> lock(focusLog_->mutex);
    for (const Spoken& gain : focusLog_->gains)
        if (gain.timeUs >= timeUs) out.push_back(gain);
    return out;
}

void ReaderDesktop::waitForQuiet(std::chrono::milliseconds quiet) {
    std::size_t count = spoken().size();
    waitFor([&] {
        const std::size_t now = spoken().size();
        if (now != count) {
            count = now;
            return false;
        }
        return !waitFor([&] { return spoken().size() != count; }, quiet);
    }, std::chrono::seconds(15));
}

ReaderDesktop::FocusStep ReaderDesktop::checkFocusReading(const std::string& window, const std::string& keysToPress) {
    FocusStep step;
    waitForQuiet();
    (void)window;  // the caller activated it (activating it again would close an open menu)
    const std::size_t before = spoken().size();
    const std::int64_t pressed = nowUs();
    typeKeys(keysToPress);
    // A dialog that opens may take its time on a loaded machine.
    if (waitSpoken(before, [](const std::string&) { return true; }, std::chrono::seconds(20)) < 0) {
        const auto gains = focusGainsSince(pressed);
        step.difference = keysToPress + ": nothing spoken" +
                          (gains.empty() ? std::string(", no focus gain heard")
                                         : ", focus on \"" + gains.back().text + "\"");
        return step;
    }
    // A repeat or a second reading would follow within moments (bounded).
    waitFor([&] { return spoken().size() > before + 1; }, std::chrono::milliseconds(1500));
    const auto said = spoken();
    const auto gains = focusGainsSince(pressed);
    const Spoken& first = said[before];
    step.keyToReadingMs = double(first.timeUs - pressed) / 1000.0;
    if (!gains.empty()) step.focusToReadingMs = double(first.timeUs - gains.back().timeUs) / 1000.0;
    std::vector<std::string> texts;
    for (std::size_t i = before; i < said.size(); ++i) texts.push_back(said[i].text);
    if (gains.empty())
        step.difference = keysToPress + ": no focus gain heard, spoken " + joined(texts);
    else if (texts.size() != 1 || first.text.find(gains.back().text) == std::string::npos)
        step.difference = keysToPress + ": focus on \"" + gains.back().text + "\", spoken " + joined(texts);
    return step;
}

ReaderDesktop::~ReaderDesktop() {
    automation_.reset();
    reader_.reset();
    apps_.clear();  // before the bus they talk on
    launcher_.reset();
    windowManager_.reset();
}

std::vector<std::string> ReaderDesktop::accessibleEnv() {
    return {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1", "QT_ACCESSIBILITY=1", "GNOME_ACCESSIBILITY=1",
            "GTK_MODULES=gail:atk-bridge", "NO_AT_BRIDGE=0"};
}

Child& ReaderDesktop::start(const std::vector<std::string>& argv, bool pipes) {
    std::vector<std::string> command{"env"};
    for (const std::string& e : accessibleEnv()) command.push_back(e);
    command.insert(command.end(), argv.begin(), argv.end());
    apps_.push_back(std::make_unique<Child>(command, pipes));
    return *apps_.back();
}

bool ReaderDesktop::startReader() {
    box_ = std::make_unique<apptest::AppSandbox>();
    box_->WriteUserSettings("hideOnStartup=1\r\n[Reader]\r\nmode=1\r\nreadingMode=" + std::to_string(readingMode_) +
                            "\r\n" + readerSettings_);
    // Speech needs an audio device: the default one of Ondix's home is a file (one that swallows it
    // unless playTo named another).
    writeFile(box_->home + "/.asoundrc", "pcm.!default { type file; slave.pcm \"null\"; file \"" + audioFile_ +
                                             "\"; format \"raw\" }\n");
    box_->extraEnv = {"JACK_NO_START_SERVER=1"};
    box_->extraEnv.insert(box_->extraEnv.end(), readerEnv_.begin(), readerEnv_.end());
    reader_ = std::make_unique<apptest::AppProcess>(*box_, std::vector<std::string>{"--noupdate"});
    return box_->WaitForTrace("started normal", 1, testsupport::scaledBound(std::chrono::seconds(180)));
}

std::string ReaderDesktop::openWithReader(const std::vector<std::string>& argv, bool ours,
                                          const std::string& windowRegex, const std::string& warmUpKeys,
                                          std::string& why) {
    Child& app = start(argv, ours);
    if (ours && app.waitForLine("ready", std::chrono::seconds(90)).empty()) {
        why = "the program did not start";
        return {};
    }
    const std::string window = waitForWindow(windowRegex, std::chrono::seconds(120));
    if (window.empty()) {
        // Whether the program gave up or is still on its way, and what the screen shows instead.
        const bool ended = app.waitExit(std::chrono::milliseconds(0));
        why = "no window " + windowRegex + (ended ? " (the program ended)" : " (the program runs)") + "; windows shown: " +
              apptest::Shell("xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\\n' '|'");
        return {};
    }
    if (!startReader()) {
        why = "Ondix did not start: " + readerOutput();
        return {};
    }
    const std::int64_t warmUpFrom = nowUs();
    if (!warmUp(window, warmUpKeys, testsupport::scaledBound(std::chrono::seconds(90)))) {
        why = "nothing was read: " + whyNothingWasRead(window, warmUpFrom);
        return {};
    }
    waitForQuiet();
    return window;
}

std::string ReaderDesktop::ondixState() {
    if (!reader_) return "not started";
    const auto code = reader_->WaitExit(std::chrono::milliseconds(0));
    return code ? "ended with " + std::to_string(*code) : "running";
}

std::string ReaderDesktop::whyNothingWasRead(const std::string& window, std::int64_t sinceUs) {
    // Whether the program told any focus move meanwhile (where the test listens): a program whose
    // accessibility never came up, or that is too busy to take the keys, tells none.
    std::string why;
    if (focusLog_) {
        const auto gains = focusGainsSince(sinceUs);
        why = std::to_string(gains.size()) + " focus gains heard";
        // The last few, by name and time since `sinceUs`.
        const std::size_t first = gains.size() > 10 ? gains.size() - 10 : 0;
        for (std::size_t i = first; i < gains.size(); ++i)
            why += (i == first ? ": \"" : ", \"") +
                   gains[i].text + "\" at " + std::to_string((gains[i].timeUs - sinceUs) / 1000) + " ms";
        why += "; ";
    }
    why += "active window " + apptest::Shell("xdotool getactivewindow 2>/dev/null") + ", the program's " + window +
           "; Ondix " + ondixState() + ": " + readerOutput();
    // The steps Ondix recorded (a speech output it could not open among them), and where its threads
    // stand, to tell a reader that waits on something from one that heard nothing (bounded; empty
    // where gdb may not attach).
    if (box_) why += "\nOndix's steps:\n" + readFile(box_->trace);
    if (reader_ && reader_->pid() > 0)
        why += "\nOndix's threads:\n" +
               apptest::Shell("timeout 60 gdb -batch -nx -p " + std::to_string(reader_->pid()) +
                              " -ex 'thread apply all bt 12' 2>/dev/null | grep -E '^(Thread|#)'");
    return why;
}

std::string ReaderDesktop::openOursAt(const std::vector<std::string>& argv, const std::string& windowRegex,
                                      const std::string& control, const std::string& heard, std::string& why) {
    const std::string window = openWithReader(argv, true, windowRegex, "shift+Tab Tab", why);
    if (window.empty()) return window;
    if (!commandAndHear(lastStarted(), "focus " + control,
                        [&](const std::string& t) { return t.find(heard) != std::string::npos; })) {
        why = "\"" + heard + "\" was not read: " + joinedSpoken(spoken());
        return {};
    }
    return window;
}

std::vector<std::string> firefoxCommand(const std::string& profile, const std::string& url) {
    const std::string data = std::string(std::getenv("ONDIX_SOURCE_DIR")) + "/tests/reader/applications/data";
    writeFile(profile + "/user.js", readFile(data + "/firefox-user.js"));
    return {"firefox-esr", "--no-remote", "--new-instance", "--profile", profile, url};
}

std::string ReaderDesktop::openPageAtTop(const std::string& page, const std::string& windowRegex, std::string& why) {
    const std::string data = std::string(std::getenv("ONDIX_SOURCE_DIR")) + "/tests/reader/applications/data/";
    browserProfile_ = std::make_unique<TempDir>("ondix-firefox");
    const std::string window =
        openWithReader(firefoxCommand(browserProfile_->path(), "file://" + data + page), false, windowRegex,
                       "shift+Tab Tab", why);
    if (window.empty()) return window;
    const bool atTop = waitFor([&] {
        waitForQuiet();
        const std::size_t before = spoken().size();
        keys(window, "ctrl+l");
        keys(window, "F6");
        return waitSpoken(before, [](const std::string& t) { return t.find("document web") != std::string::npos; },
                          std::chrono::seconds(10)) >= 0;
    }, std::chrono::seconds(90));
    if (!atTop) {
        why = "the page was not read from its top: " + joinedSpoken(spoken());
        return {};
    }
    waitForQuiet();
    return window;
}

bool ReaderDesktop::commandAndHear(Child& app, const std::string& command,
                                   const std::function<bool(const std::string&)>& match) {
    const std::size_t before = spoken().size();
    app.send(command);
    return waitSpoken(before, match, std::chrono::seconds(20)) >= 0;
}

std::string ReaderDesktop::readerOutput() const { return reader_ ? reader_->Output() : std::string(); }

std::string ReaderDesktop::waitForWindow(const std::string& titleRegex, std::chrono::milliseconds timeout) {
    std::string window;
    waitFor([&] {
        // "class=…": a window found by its class, for a program whose window has no title.
        const bool byClass = titleRegex.rfind("class=", 0) == 0;
        window = apptest::Shell("xdotool search --onlyvisible " + std::string(byClass ? "--class " : "--name ") +
                                shellQuote(byClass ? titleRegex.substr(6) : titleRegex) + " 2>/dev/null | tail -1");
        return !window.empty();
    }, timeout);
    return window;
}

void ReaderDesktop::keys(const std::string& window, const std::string& keys) {
    if (keys.empty()) return;
    // The window is activated only when it is not the active one: activating it again would close an
    // open menu.
    std::system(("[ \"$(xdotool getactivewindow 2>/dev/null)\" = " + window + " ] || xdotool windowactivate --sync " +
                 window + " >/dev/null 2>&1").c_str());
    typeKeys(keys);
}

void ReaderDesktop::typeKeys(const std::string& keys) {
    if (keys.empty()) return;
    const bool raw = keys.rfind("keydown ", 0) == 0;  // a key held: xdotool's own commands
    std::system(("xdotool " + (raw ? keys : "key --clearmodifiers " + keys) + " >/dev/null 2>&1").c_str());
}

std::vector<Spoken> ReaderDesktop::spoken() const {
    std::vector<Spoken> out;
    if (!box_) return out;
    for (const std::string& line : box_->TraceLines()) {
        if (line.rfind("speak ", 0) != 0) continue;
        std::istringstream fields(line.substr(6));
        Spoken s;
        fields >> s.timeUs;
        std::getline(fields, s.text);
        if (!s.text.empty() && s.text[0] == ' ') s.text.erase(0, 1);
        out.push_back(std::move(s));
    }
    return out;
}

int ReaderDesktop::waitSpoken(std::size_t from, const std::function<bool(const std::string&)>& match,
                              std::chrono::milliseconds timeout) {
    int found = -1;
    waitFor([&] {
        const auto all = spoken();
        for (std::size_t i = from; i < all.size(); ++i)
            if (match(all[i].text)) {
                found = int(i);
                return true;
            }
        return false;
    }, timeout);
    return found;
}

bool ReaderDesktop::warmUp(const std::string& window, const std::string& keysToPress, std::chrono::milliseconds timeout) {
    // Each key on its own, its reading waited for: typed together, keys that move the focus away and
    // back (Tab then shift+Tab) may be through before a loaded Ondix looks, which then finds the focus
    // where it was and has nothing new to read. Held keys (xdotool's own commands) go as one.
    std::vector<std::string> each;
    if (keysToPress.rfind("keydown ", 0) == 0) {
        each.push_back(keysToPress);
    } else {
        std::istringstream words(keysToPress);
        for (std::string key; words >> key;) each.push_back(key);
    }
    return waitFor([&] {
        const std::size_t before = spoken().size();
        for (const std::string& key : each) {
            const std::size_t at = spoken().size();
            keys(window, key);
            waitSpoken(at, [](const std::string&) { return true; }, std::chrono::seconds(3));
        }
        return spoken().size() > before;
    }, timeout);
}

std::string ReaderDesktop::runSteps(const std::string& window, const std::vector<ReadingStep>& steps,
                                    const ReadingStep& closing, std::chrono::milliseconds stepTimeout,
                                    const std::function<void()>& settle) {
    std::vector<const ReadingStep*> all;
    for (const ReadingStep& step : steps) all.push_back(&step);
    all.push_back(&closing);
    std::vector<std::size_t> marks;
    std::string differences;
    for (std::size_t i = 0; i < all.size(); ++i) {
        marks.push_back(spoken().size());
        keys(window, all[i]->keys);
        if (!all[i]->expected.empty()) {
            // The last reading that must come is waited for. Readings after it that may be left out
            // (a list's row told after the list) are given until the readings go quiet, so that one
            // told late is not taken for the next step's.
            const auto& expected = all[i]->expected;
            std::size_t lastNeeded = expected.size() - 1;
            while (lastNeeded > 0 && expected[lastNeeded].rfind('?', 0) == 0) --lastNeeded;
            const std::string last = required(expected[lastNeeded]);
            if (waitSpoken(marks.back(), [&](const std::string& t) { return oneOf(t, last); }, stepTimeout) < 0) {
                differences +=
                    "step " + std::to_string(i + 1) + " (" + all[i]->keys + "): \"" + last + "\" not spoken\n";
            } else if (lastNeeded + 1 < expected.size()) {
                waitForQuiet();
            }
        }
        if (settle && !all[i]->keys.empty()) settle();
    }
    marks.push_back(spoken().size());
    const auto said = spoken();
    for (std::size_t i = 0; i < all.size(); ++i) {
        std::vector<std::string> window;
        for (std::size_t k = marks[i]; k < marks[i + 1] && k < said.size(); ++k) window.push_back(said[k].text);
        if (!matches(window, all[i]->expected))
            differences += "step " + std::to_string(i + 1) + " (" + all[i]->keys + "): expected " +
                           joined(all[i]->expected) + ", spoken " + joined(window) + "\n";
    }
    return differences;
}

}  // namespace testsupport

// The real Ondix goes on reading one program while others do not answer or flood the accessibility
// bus: a stopped program (SIGSTOP) with a flooding one beside it, a program that hung and came back
// (SIGCONT), and a terminal printing without a pause. One case per test program (ONDIX_BUSY_CASE),
// each on its own desktop.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "reader_desktop.h"
#include "shell/app/InstanceChannel.h"
#include "test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

bool isCase(const char* name) {
    const char* selected = std::getenv("ONDIX_BUSY_CASE");
    return selected && std::string(selected) == name;
}

// The shown main window of one of our GTK programs (several show the same title).
std::string windowOfProcess(pid_t pid) {
    std::string window;
    testsupport::waitFor([&] {
        window = apptest::Shell("xdotool search --onlyvisible --pid " + std::to_string(pid) +
                                " --name '^Ondix GTK Test$' 2>/dev/null | tail -1");
        return !window.empty();
    }, std::chrono::seconds(60));
    return window;
}

// The process is stopped (by a signal).
bool processStopped(pid_t pid) {
    std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!file) return false;
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    // "pid (name) state ...": the name may hold blanks, so the state is the letter after its last ')'.
    const char* end = read ? std::strrchr(line, ')') : nullptr;
    return end && end[1] == ' ' && end[2] == 'T';
}

// Activates a window without waiting on its program (which may be stopped); true once the window
// manager made it the active one.
bool activate(const std::string& window) {
    std::system(("xdotool windowactivate " + window + " >/dev/null 2>&1").c_str());
    return testsupport::waitFor([&] { return apptest::Shell("xdotool getactivewindow 2>/dev/null") == window; },
                                std::chrono::seconds(10));
}

// Activates a window of another program and waits (bounded) for the reading of its activation, so
// that a slow reader's activation reading is not taken for the next key's.
bool activateAndHear(testsupport::ReaderDesktop& desktop, const std::string& window) {
    const std::size_t before = desktop.spoken().size();
    if (!activate(window)) return false;
    desktop.waitSpoken(before, [](const std::string&) { return true; }, std::chrono::seconds(10));
    return true;
}

// Tab steps in `window`, each read once with the name of the object that took the focus.
std::string tabSteps(testsupport::ReaderDesktop& desktop, const std::string& window, int steps) {
    std::string differences;
    for (int i = 0; i < steps; ++i) {
        const auto step = desktop.checkFocusReading(window, i % 2 ? "shift+Tab" : "Tab");
        if (!step.difference.empty()) differences += step.difference + "\n";
    }
    return differences;
}

// Asks Ondix to quit, confirms, and waits (bounded) for its end; the time from the confirmation to
// the end, or nothing when it did not end.
std::optional<double> closeReader(testsupport::ReaderDesktop& desktop) {
    apptest::AppSandbox& box = *desktop.readerBox();
    const std::string channel = [&] {
        testsupport::ScopedEnv home("HOME", box.home);
        return InstanceChannelName();
    }();
    InstanceMessage quit;
    quit.message = 11027;
    quit.wParam = 1;
    if (!SendToRunningInstance(channel, quit)) return std::nullopt;
    if (!box.WaitForTrace("exit question shown")) return std::nullopt;
    std::string question;
    if (!apptest::WaitForWindow("Ondix", question)) return std::nullopt;
    const auto confirmed = Clock::now();
    if (!apptest::PressReturnIn("Ondix")) return std::nullopt;
    if (!desktop.readerProcess()->WaitExit(std::chrono::seconds(20))) return std::nullopt;
    return std::chrono::duration<double, std::milli>(Clock::now() - confirmed).count();
}

// Beside a stopped program and a flooding one, Tab in a third is read; the focus going to the stopped
// program's window and back is read on its return, and so is the third's focus moved away and back
// while it was stopped itself; Ondix's shut-down does not wait for the stopped program.
TEST(BusyApplicationsReading, AStoppedAndAFloodingProgramLeaveTheThirdOneRead) {
    if (!isCase("stopped")) GTEST_SKIP() << "another case of this program";
    testsupport::ReaderDesktop desktop;
    desktop.listenToFocus();
    const char* program = std::getenv("ONDIX_GTK_TEST_APP");
    testsupport::Child& stopped = desktop.start({program}, true);
    ASSERT_FALSE(stopped.waitForLine("ready", std::chrono::seconds(90)).empty());
    const std::string stoppedWindow = windowOfProcess(stopped.pid());
    ASSERT_FALSE(stoppedWindow.empty());
    testsupport::Child& flooder = desktop.start({program}, true);
    ASSERT_FALSE(flooder.waitForLine("ready", std::chrono::seconds(90)).empty());
    std::string why;
    const std::string window = desktop.openWithReader({program}, true, "^Ondix GTK Test$", "shift+Tab Tab", why);
    ASSERT_FALSE(window.empty()) << why;
    const pid_t thirdProcess = desktop.lastStarted().pid();
    const std::string third = windowOfProcess(thirdProcess);
    ASSERT_FALSE(third.empty());

    // Ondix has read the program it is going to lose.
    ASSERT_TRUE(activateAndHear(desktop, stoppedWindow));
    EXPECT_EQ(tabSteps(desktop, stoppedWindow, 2), "");
    ASSERT_TRUE(activateAndHear(desktop, third));
    EXPECT_EQ(tabSteps(desktop, third, 2), "");

    ::kill(stopped.pid(), SIGSTOP);
    flooder.send("flood 300");
    ASSERT_FALSE(flooder.waitForLine("done flood", std::chrono::seconds(30)).empty());
    // The flooding window may take the keyboard as it opens: the third program gets it back.
    ASSERT_FALSE(desktop.waitForWindow("^Ondix GTK Flood$", std::chrono::seconds(30)).empty());
    ASSERT_TRUE(activate(third));
    desktop.waitForQuiet();
    EXPECT_EQ(tabSteps(desktop, third, 6), "") << testsupport::joinedSpoken(desktop.spoken());

    // To the stopped program's window and back: the return is read, with the control that has the
    // focus.
    desktop.waitForQuiet();
    const auto gains = desktop.focusGainsSince(0);
    ASSERT_FALSE(gains.empty());
    const std::string focused = gains.back().text;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(activate(stoppedWindow));
        desktop.waitForQuiet();
        const std::size_t before = desktop.spoken().size();
        ASSERT_TRUE(activate(third));
        EXPECT_GE(desktop.waitSpoken(before, [&](const std::string& t) { return t.find(focused) != std::string::npos; },
                                     testsupport::scaledBound(std::chrono::seconds(20))),
                  0)
            << "round " << round << ": the return to \"" << focused << "\" was not read\n"
            << testsupport::joinedSpoken(desktop.spoken(), before);
    }
    EXPECT_EQ(tabSteps(desktop, third, 2), "");

    // Away and back while the program itself is stopped: once it goes on, it tells the focus leaving
    // and coming back at once, and the control the focus came back to is read again.
    desktop.waitForQuiet();
    const std::string last = desktop.focusGainsSince(0).back().text;
    ::kill(thirdProcess, SIGSTOP);
    ASSERT_TRUE(testsupport::waitFor([&] { return processStopped(thirdProcess); }, std::chrono::seconds(10)));
    const std::int64_t keysAt = testsupport::nowUs();
    desktop.keys(third, "Tab shift+Tab");
    const std::size_t before = desktop.spoken().size();
    ::kill(thirdProcess, SIGCONT);
    EXPECT_GE(desktop.waitSpoken(before, [&](const std::string& t) { return t.find(last) != std::string::npos; },
                                 testsupport::scaledBound(std::chrono::seconds(20))),
              0)
        << "the return to \"" << last << "\" was not read\n" << testsupport::joinedSpoken(desktop.spoken(), before)
        << "focus gains told:\n" << testsupport::joinedSpoken(desktop.focusGainsSince(keysAt));

    // The shut-down while the program is still stopped.
    const auto took = closeReader(desktop);
    ASSERT_TRUE(took.has_value()) << "Ondix did not end\n" << desktop.readerOutput();
    std::printf("shut-down beside a stopped program: %.0f ms from the confirmation to the end\n", *took);
    ::kill(stopped.pid(), SIGCONT);
}

// A program that hung while its focus move was read, and came back while another window had the
// focus: its window activated again is read at once, with the control that has its focus and without
// another key, though the program answers nothing for a moment after telling the activation.
TEST(BusyApplicationsReading, AResumedProgramsWindowIsReadAsItIsActivated) {
    if (!isCase("resumed")) GTEST_SKIP() << "another case of this program";
    testsupport::ReaderDesktop desktop;
    desktop.listenToFocus();
    const char* program = std::getenv("ONDIX_GTK_TEST_APP");
    testsupport::Child& hung = desktop.start({program}, true);
    ASSERT_FALSE(hung.waitForLine("ready", std::chrono::seconds(90)).empty());
    const std::string hungWindow = windowOfProcess(hung.pid());
    ASSERT_FALSE(hungWindow.empty());
    std::string why;
    const std::string window = desktop.openWithReader({program}, true, "^Ondix GTK Test$", "shift+Tab Tab", why);
    ASSERT_FALSE(window.empty()) << why;
    testsupport::Child& other = desktop.lastStarted();
    auto holds = [](const std::string& name) {
        return [name](const std::string& t) { return t.find(name) != std::string::npos; };
    };
    // Each program's focus on a control of its own.
    ASSERT_TRUE(activate(window));
    ASSERT_TRUE(desktop.commandAndHear(other, "focus check", holds("Remember me")))
        << testsupport::joinedSpoken(desktop.spoken());
    ASSERT_TRUE(activate(hungWindow));
    ASSERT_TRUE(desktop.commandAndHear(hung, "focus radio2", holds("Large")))
        << testsupport::joinedSpoken(desktop.spoken());
    desktop.waitForQuiet();

    // The program hangs while Ondix reads its focus move: the reading waits for it in vain, and gives
    // up (past its two seconds for answers that do not come).
    hung.send("hangonkeybinding");
    ASSERT_FALSE(hung.waitForLine("done hangonkeybinding", std::chrono::seconds(20)).empty());
    hung.send("focus button");
    ASSERT_TRUE(testsupport::waitFor([&] { return processStopped(hung.pid()); }, std::chrono::seconds(20)));
    desktop.waitForQuiet(std::chrono::milliseconds(3000));
    std::size_t before = desktop.spoken().size();
    ASSERT_TRUE(activate(window));
    EXPECT_GE(desktop.waitSpoken(before, holds("Remember me"), testsupport::scaledBound(std::chrono::seconds(20))), 0)
        << "the other window was not read\n" << testsupport::joinedSpoken(desktop.spoken(), before);
    desktop.waitForQuiet();

    // Back, it is activated again, and is busy for a moment once it has told so.
    ::kill(hung.pid(), SIGCONT);
    hung.send("busyonactivate 1500");
    ASSERT_FALSE(hung.waitForLine("done busyonactivate", std::chrono::seconds(20)).empty());
    before = desktop.spoken().size();
    ASSERT_TRUE(activate(hungWindow));
    EXPECT_GE(desktop.waitSpoken(before, holds("Press"), testsupport::scaledBound(std::chrono::seconds(20))), 0)
        << "the activation of the window that came back was not read\n"
        << testsupport::joinedSpoken(desktop.spoken(), before);
    EXPECT_EQ(tabSteps(desktop, hungWindow, 2), "") << testsupport::joinedSpoken(desktop.spoken());
}

// A terminal printing lines without a pause floods the bus with text changes: Tab in another
// program is read.
TEST(BusyApplicationsReading, ATerminalPrintingWithoutAPauseLeavesTabRead) {
    if (!isCase("terminal")) GTEST_SKIP() << "another case of this program";
    if (apptest::Shell("command -v xfce4-terminal 2>/dev/null").empty())
        GTEST_SKIP() << "xfce4-terminal is not installed (scripts/install-deps.sh installs it)";
    testsupport::ReaderDesktop desktop;
    desktop.listenToFocus();
    std::string why;
    const std::string window = desktop.openWithReader({std::getenv("ONDIX_GTK_TEST_APP")}, true, "^Ondix GTK Test$",
                                                      "shift+Tab Tab", why);
    ASSERT_FALSE(window.empty()) << why;
    desktop.start({"xfce4-terminal", "--disable-server", "--title", "Printing", "-x", "sh", "-c",
                   "i=0; while :; do i=$((i+1)); echo \"line $i of a terminal that never rests\"; done"});
    const std::string terminal = desktop.waitForWindow("^Printing", std::chrono::seconds(60));
    ASSERT_FALSE(terminal.empty());
    // The terminal took the focus as it opened; its reading is over before the steps.
    ASSERT_TRUE(activate(window));
    desktop.waitForQuiet();
    EXPECT_EQ(tabSteps(desktop, window, 8), "") << testsupport::joinedSpoken(desktop.spoken());
}

// A few thousand processes of ours beside the test, a few replaced every 200 ms (they end with their
// parent, and the parent with the test): a process tree of thousands of rows that changes at every
// refresh. Prints "ready" once all are running.
constexpr const char* kManyProcesses = R"(
import ctypes, os, random, signal, sys, time
# The processes are this one's group, ended with it: on its end by a signal, and on the test's.
os.setpgrp()
def end(*_):
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    os.killpg(0, signal.SIGKILL)
signal.signal(signal.SIGTERM, end)
ctypes.CDLL(None).prctl(1, signal.SIGTERM)
null = os.open(os.devnull, os.O_RDWR)
actions = [(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)]
def spawn():
    return os.posix_spawn("/bin/sleep", ["sleep", "900"], os.environ, file_actions=actions)
kids = [spawn() for _ in range(int(sys.argv[1]))]
print("ready", flush=True)
while True:
    time.sleep(0.2)
    for _ in range(5):
        kid = kids.pop(random.randrange(len(kids)))
        os.kill(kid, signal.SIGKILL)
        os.waitpid(kid, 0)
        kids.append(spawn())
)";

// While gnome-system-monitor's process tree of thousands of rows refreshes itself, a row of it read
// does not hold up the reading of another window's focus: each time, the row is left at once for the
// other window, whose focused control is read.
TEST(BusyApplicationsReading, AnotherWindowIsReadWhileAProcessTreeRefreshes) {
    if (!isCase("sysmon")) GTEST_SKIP() << "another case of this program";
    if (apptest::Shell("command -v gnome-system-monitor 2>/dev/null").empty())
        GTEST_SKIP() << "gnome-system-monitor is not installed (scripts/install-deps.sh installs it)";
    testsupport::ReaderDesktop desktop;
    desktop.listenToFocus();
    testsupport::Child& processes = desktop.start({"/usr/bin/python3", "-c", kManyProcesses, "2000"}, true);
    ASSERT_FALSE(processes.waitForLine("ready", std::chrono::seconds(120)).empty());
    std::string why;
    const std::string window = desktop.openWithReader({std::getenv("ONDIX_GTK_TEST_APP")}, true, "^Ondix GTK Test$",
                                                      "shift+Tab Tab", why);
    ASSERT_FALSE(window.empty()) << why;
    // The test program's focused control: the last gain heard, once it is what Ondix read last, taken
    // while the test program is the only one with windows (gnome-system-monitor, as it starts, tells
    // focus gains of its own).
    desktop.waitForQuiet();
    std::string focused;
    testsupport::waitFor(
        [&] {
            const auto gains = desktop.focusGainsSince(0);
            const auto said = desktop.spoken();
            focused = gains.empty() ? std::string() : gains.back().text;
            return !focused.empty() && !said.empty() && said.back().text.find(focused) != std::string::npos;
        },
        std::chrono::seconds(10));
    ASSERT_FALSE(focused.empty()) << "no focus gain with a name heard in the test program";
    desktop.start({"gnome-system-monitor"});
    const std::string monitor = desktop.waitForWindow("^System Monitor$", std::chrono::seconds(90));
    ASSERT_FALSE(monitor.empty());
    ASSERT_TRUE(activate(window));
    desktop.waitForQuiet();

    std::vector<double> delays;
    std::string missed;
    for (int round = 0; round < 6; ++round) {
        const std::int64_t roundUs =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
        ASSERT_TRUE(activate(monitor));
        desktop.waitForQuiet();
        // A row of the tree takes the focus; the other window is activated while it is read.
        desktop.typeKeys(round % 2 ? "Up" : "Down");
        const std::size_t before = desktop.spoken().size();
        const auto asked = Clock::now();
        const std::int64_t askedUs =
            std::chrono::duration_cast<std::chrono::microseconds>(asked.time_since_epoch()).count();
        ASSERT_TRUE(activate(window));
        // Stretched in the sanitized builds: there the bus's listeners, this test's own too, can take
        // more than 20 s to get through the tree's refresh to the other window's gain.
        const int at = desktop.waitSpoken(before, [&](const std::string& t) { return t.find(focused) != std::string::npos; },
                                          testsupport::scaledBound(std::chrono::seconds(20)));
        if (at < 0) {
            missed += "round " + std::to_string(round) + ": \"" + focused + "\" not read (active window " +
                      apptest::Shell("xdotool getactivewindow 2>/dev/null") + ", the other " + window +
                      ", the monitor " + monitor + "); focus gains heard since the round began, in ms from the activation:";
            for (const auto& gain : desktop.focusGainsSince(roundUs))
                missed += " \"" + gain.text + "\" at " + std::to_string((gain.timeUs - askedUs) / 1000);
            missed += "\n";
            // Where Ondix stands, once: what holds the reading back.
            if (missed.find("Ondix's threads") == std::string::npos)
                missed += desktop.whyNothingWasRead(window, askedUs) + "\n";
            continue;
        }
        delays.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
        // Nothing of the tree left behind is read after the window that has the focus.
        desktop.waitForQuiet();
        const auto said = desktop.spoken();
        for (std::size_t i = std::size_t(at) + 1; i < said.size(); ++i)
            missed += "round " + std::to_string(round) + ": read after the focus moved on: " + said[i].text + "\n";
    }
    EXPECT_EQ(missed, "") << testsupport::joinedSpoken(desktop.spoken());
    std::sort(delays.begin(), delays.end());
    if (!delays.empty())
        std::printf("another window read beside a refreshing process tree: median %.0f ms, slowest %.0f ms (%zu rounds)\n",
                    delays[delays.size() / 2], delays.back(), delays.size());
}

// Holds a program stopped for a while, from now on (as a loaded machine holds a program laying out
// a window); it runs again at the latest as this goes.
class HeldFor {
public:
    HeldFor(pid_t pid, std::chrono::milliseconds time) {
        ::kill(pid, SIGSTOP);
        resume_ = std::thread([pid, time] {
            std::this_thread::sleep_for(time);
            ::kill(pid, SIGCONT);
        });
    }
    ~HeldFor() { resume_.join(); }
    HeldFor(const HeldFor&) = delete;
    HeldFor& operator=(const HeldFor&) = delete;

private:
    std::thread resume_;
};

// Thunar's detailed list (a table of sixty files) and the button before it take the focus in turn:
// each is read, and the table as soon as the button (the times are printed).
TEST(BusyApplicationsReading, AFileTableTakingTheFocusIsReadAsSoonAsAButton) {
    if (!isCase("thunar")) GTEST_SKIP() << "another case of this program";
    if (apptest::Shell("command -v thunar 2>/dev/null").empty())
        GTEST_SKIP() << "thunar is not installed (scripts/install-deps.sh installs it)";
    testsupport::ReaderDesktop desktop;
    desktop.listenToFocus();
    testsupport::TempDir folder;
    for (int i = 1; i <= 60; ++i) testsupport::writeFile(folder.path() + "/file" + std::to_string(i) + ".txt", "");
    const std::string title = folder.path().substr(folder.path().rfind('/') + 1) + " - Thunar";
    std::string why;
    const std::string window = desktop.openWithReader({"thunar", folder.path()}, false, title, "Tab", why);
    ASSERT_FALSE(window.empty()) << why;
    const std::size_t beforeView = desktop.spoken().size();
    desktop.keys(window, "ctrl+2");  // the detailed list view
    {
        // Thunar lays out the view, and tells the focus it gives it, only after a while on a loaded
        // machine (held here): the steps start once that focus was read, or their first key would be
        // taken with the view's focus in one burst.
        const HeldFor layingOut(desktop.lastStarted().pid(), std::chrono::milliseconds(1500));
        ASSERT_GE(desktop.waitSpoken(beforeView,
                                     [](const std::string& t) { return t.find("Details view") != std::string::npos; },
                                     testsupport::scaledBound(std::chrono::seconds(60))),
                  0)
            << "the detailed view's focus was not read\n" << testsupport::joinedSpoken(desktop.spoken(), beforeView);
    }
    desktop.waitForQuiet();
    std::vector<double> table, other;
    std::string differences;
    for (int i = 0; i < 12; ++i) {
        const auto step = desktop.checkFocusReading(window, i % 2 ? "shift+Tab" : "Tab");
        if (!step.difference.empty()) differences += step.difference + "\n";
        const auto said = desktop.spoken();
        if (!step.focusToReadingMs || said.empty()) continue;
        (said.back().text.find("table") != std::string::npos ? table : other).push_back(*step.focusToReadingMs);
    }
    EXPECT_EQ(differences, "") << testsupport::joinedSpoken(desktop.spoken());
    for (auto* times : {&table, &other}) std::sort(times->begin(), times->end());
    if (!table.empty() && !other.empty())
        std::printf("focus gain to reading in Thunar: the file table median %.0f ms (slowest %.0f), the button "
                    "median %.0f ms (slowest %.0f)\n",
                    table[table.size() / 2], table.back(), other[other.size() / 2], other.back());
}

}  // namespace

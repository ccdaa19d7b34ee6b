// The real Ondix binary on a virtual desktop with a window manager: hot-keys typed with XTest
// (xdotool) switch a feature in the settings file and show the indicator, and the program key with
// Ctrl resizes, maximises and drags another program's window (kept_keys_e2e_test checks that
// nothing of them reaches the focused window).
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_sandbox.h"
#include "test_support.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// A helper program started for the length of a test, its output in a file.
class Helper {
public:
    Helper(const std::vector<std::string>& argv, const std::string& output = "/dev/null") {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Helper() { testsupport::endProcess(pid_); }
    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = 0;
};

std::string Output(const std::vector<std::string>& argv) { return testsupport::runProcess(argv, 20s).output; }

bool Xdotool(const std::string& args) {
    return std::system(("timeout 20 xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// The window's position and size as `xdotool getwindowgeometry --shell` gives them.
Geometry GeometryOf(const std::string& window) {
    Geometry g;
    std::istringstream in(Output({"xdotool", "getwindowgeometry", "--shell", window}));
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (name == "X") g.x = value;
        else if (name == "Y") g.y = value;
        else if (name == "WIDTH") g.width = value;
        else if (name == "HEIGHT") g.height = value;
    }
    return g;
}

bool Maximized(const std::string& window) {
    const std::string state = Output({"xprop", "-id", window, "_NET_WM_STATE"});
    return state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
           state.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
}

// Whether a window of the given size was mapped in the part of an `xev -event substructure` record
// that starts at `from`. Each event there names the root first and then the window it is about.
bool MappedWindowOfSize(const std::string& record, std::size_t from, int width, int height) {
    auto idAt = [&](std::size_t at) {
        return at == std::string::npos ? std::string() : record.substr(at, record.find_first_of(",\n", at) - at);
    };
    const std::string size = "width " + std::to_string(width) + ", height " + std::to_string(height);
    for (std::size_t at = record.find(size); at != std::string::npos; at = record.find(size, at + 1)) {
        const std::string window = idAt(record.rfind("window 0x", at));
        for (std::size_t map = record.find("MapNotify event", from); map != std::string::npos;
             map = record.find("MapNotify event", map + 1)) {
            const std::size_t about = record.find("event 0x", map + 1);
            if (about != std::string::npos && idAt(record.find("window 0x", about)) == window) return true;
        }
    }
    return false;
}

bool NumLockOn() { return Output({"xset", "q"}).find("Num Lock:    on") != std::string::npos; }

TEST(HooksEndToEnd, HotKeysAndWindowGesturesOnTheDesktop) {
    apptest::AppSandbox sandbox;
    Helper wm({"evilwm"});
    ASSERT_TRUE(wm.running()) << "evilwm is not installed (scripts/install-deps.sh installs it)";
    Helper target({"xmessage", "-name", "ondixtarget", "-geometry", "300x200+60+60", "a window to work on"});
    std::string window;
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            std::istringstream ids(Output({"xdotool", "search", "--onlyvisible", "--classname", "ondixtarget"}));
            return static_cast<bool>(ids >> window);
        },
        20s));

    // Every map and resize on the desktop, seen by a second client, so that the indicator's
    // short appearance cannot be missed.
    const std::string structure = sandbox.dir / "structure.txt";
    Helper watcher({"xev", "-root", "-event", "substructure"}, structure);

    apptest::AppProcess app(sandbox, {"--noupdate"});
    ASSERT_TRUE(sandbox.WaitForTrace("started normal", 1, 60s)) << app.Output();

    // Insert (a program key by default) with T: larger text on, stored, and its indicator shown.
    const std::size_t before = testsupport::readFile(structure).size();
    ASSERT_TRUE(Xdotool("keydown Insert key t keyup Insert"));
    EXPECT_TRUE(testsupport::waitFor([&] { return apptest::IniValue(sandbox.UserSettings(), "Text", "mode") == "1"; }, 30s))
        << testsupport::readFile(sandbox.UserSettings());
    EXPECT_TRUE(sandbox.WaitForTrace("event 42 2"));  // the indicator's state for "larger text on"
    EXPECT_TRUE(testsupport::waitFor(
        [&] { return MappedWindowOfSize(testsupport::readFile(structure), before, 480, 480); }, 20s))
        << testsupport::readFile(structure);

    // The window gestures act on the active window; the pointer rests on the bare desktop, where
    // the clicks that also reach it do nothing.
    // The dashboard comes up at the start and takes the focus; then the window to work on gets it.
    EXPECT_TRUE(testsupport::waitFor(
        [&] { return !Output({"xdotool", "search", "--onlyvisible", "--name", "^Ondix$"}).empty(); }, 30s));
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            Xdotool("windowactivate --sync " + window);
            return Output({"xdotool", "getactivewindow"}) == window + "\n";
        },
        20s));
    ASSERT_TRUE(Xdotool("mousemove --sync 1200 760"));
    const Geometry start = GeometryOf(window);
    ASSERT_GT(start.width, 0);

    // The keys are held in one step and let go in another, after their effect was seen: the
    // program sees the keys and the pointer on threads of their own, and a key let go at once
    // could reach it before the click or the key it goes with.
    auto hold = [] { return Xdotool("keydown Insert keydown ctrl"); };
    auto letGo = [] { return Xdotool("keyup ctrl keyup Insert"); };

    // The number pad's 6 acts as Right whatever the Num Lock state: 10 pixels wider each time.
    int wider = 0;
    for (const bool numLock : {false, true}) {
        SCOPED_TRACE(numLock ? "Num Lock on" : "Num Lock off");
        if (numLock != NumLockOn()) {
            ASSERT_TRUE(Xdotool("key Num_Lock"));
        }
        ASSERT_EQ(NumLockOn(), numLock);
        ASSERT_TRUE(hold());
        ASSERT_TRUE(Xdotool("key KP_Right"));
        wider += 10;
        EXPECT_TRUE(testsupport::waitFor([&] { return GeometryOf(window).width == start.width + wider; }, 20s))
            << GeometryOf(window).width;
        ASSERT_TRUE(letGo());
    }
    ASSERT_TRUE(Xdotool("key Num_Lock"));
    EXPECT_EQ(GeometryOf(window).height, start.height);

    // Program key, Ctrl and a left click: maximised; again: restored around the pointer.
    ASSERT_TRUE(hold());
    ASSERT_TRUE(Xdotool("click 1"));
    EXPECT_TRUE(testsupport::waitFor([&] { return Maximized(window); }, 20s));
    ASSERT_TRUE(Xdotool("mousemove --sync 640 400"));  // a jump of the pointer drags nothing
    ASSERT_TRUE(Xdotool("click 1"));
    EXPECT_TRUE(testsupport::waitFor([&] { return !Maximized(window); }, 20s));
    auto centredNear = [&](int x, int y) {
        const Geometry g = GeometryOf(window);
        return std::abs(g.x + g.width / 2 - x) <= 4 && std::abs(g.y + g.height / 2 - y) <= 4;
    };
    EXPECT_TRUE(testsupport::waitFor([&] { return centredNear(640, 400); }, 20s))
        << GeometryOf(window).x << "," << GeometryOf(window).y;

    // Dragging: the window follows the pointer while the keys are held. The pointer goes in small
    // steps, each once the window has caught up, so that it never leaves the window: the window
    // manager gives the focus to the window under the pointer.
    // The keys and the pointer come from two requests of xdotool; on a loaded machine the program may
    // take the first move as the drag's starting point. Then the keys are let go, the pointer goes
    // back and the drag starts again (a bounded number of times).
    ASSERT_TRUE(letGo());
    bool started = false;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        ASSERT_TRUE(hold());
        ASSERT_TRUE(Xdotool("mousemove_relative --sync -- -20 -10"));
        started = testsupport::waitFor([&] { return centredNear(620, 390); }, 10s);
        if (!started) {
            ASSERT_TRUE(letGo());
            ASSERT_TRUE(Xdotool("mousemove_relative --sync -- 20 10"));
        }
    }
    ASSERT_TRUE(started) << GeometryOf(window).x << "," << GeometryOf(window).y;
    for (int step = 2; step <= 10; ++step) {
        ASSERT_TRUE(Xdotool("mousemove_relative --sync -- -20 -10"));
        ASSERT_TRUE(testsupport::waitFor([&] { return centredNear(640 - 20 * step, 400 - 10 * step); }, 20s))
            << "step " << step << ": " << GeometryOf(window).x << "," << GeometryOf(window).y;
    }
    ASSERT_TRUE(letGo());
}

}  // namespace

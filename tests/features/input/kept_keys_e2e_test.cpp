// The real Ondix binary on a virtual desktop with a window manager, keys and clicks typed with
// XTest (xdotool), and a small client of ours (input_recorder) that has the focus and writes down
// every key and button it receives and each change of the Caps Lock lock: the hot-keys act and
// nothing of them reaches the client, keys the hot-keys do not use reach it in order, and the
// program keys keep their own meaning only for a quick double press.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app_sandbox.h"
#include "test_support.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using apptest::IniValue;

pid_t Spawn(const std::vector<std::string>& argv, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void End(pid_t& pid) {
    testsupport::endProcess(pid);
    pid = 0;
}

std::string Output(const std::vector<std::string>& argv) { return testsupport::runProcess(argv, 20s).output; }

bool Xdotool(const std::string& args) {
    return std::system(("timeout 20 xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs xdotool once for each step ("keydown Insert|key t|keyup Insert"). A key waits in the server
// while the program decides on the one before it; typed as a person types, one after the other,
// and not all within a few milliseconds, the keys are decided one at a time.
bool Steps(const std::string& steps) {
    std::istringstream in(steps);
    for (std::string step; std::getline(in, step, '|');)
        if (!Xdotool(step)) return false;
    return true;
}

// Puts the pointer at x, y and waits (bounded) until the server reports it there. xdotool's own
// "--sync" waits for a move and never returns when the pointer is already there.
bool MovePointer(int x, int y) {
    const std::string where = "x:" + std::to_string(x) + " y:" + std::to_string(y) + " ";
    return Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y)) &&
           testsupport::waitFor([&] { return Output({"xdotool", "getmouselocation"}).rfind(where, 0) == 0; }, 10s);
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "\n  " + line;
    return text;
}

// The lens zoom factor: a 32-bit float stored as its bit pattern.
float ZoomFactor(const std::string& settings) {
    const std::string value = IniValue(settings, "Magnifier", "factor");
    if (value.empty()) return 0.0f;
    const std::int32_t bits = std::int32_t(std::strtoll(value.c_str(), nullptr, 10));
    float factor = 0.0f;
    std::memcpy(&factor, &bits, sizeof factor);
    return factor;
}

bool Maximized(const std::string& window) {
    const std::string state = Output({"xprop", "-id", window, "_NET_WM_STATE"});
    return state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos;
}

int WidthOf(const std::string& window) {
    std::istringstream in(Output({"xdotool", "getwindowgeometry", "--shell", window}));
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, 6, "WIDTH=") == 0) return std::atoi(line.c_str() + 6);
    return 0;
}

// The double press of a program key counts from one release to the next press: cases typed one
// after the other leave this much time between them, so that each press is a single one.
void PastDoublePress() { std::this_thread::sleep_for(400ms); }

// The test client: its lines, and marks typed after each step so that everything the step let
// through stands between two marks.
class Recorder {
public:
    Recorder(const std::string& dir, const std::string& title) : output_(dir + "/" + title + ".txt"), title_(title) {
        pid_ = Spawn({INPUT_RECORDER, title, "100", "100", "400", "300"}, output_);
    }
    ~Recorder() { End(pid_); }

    bool Start() {
        if (pid_ <= 0) return false;
        if (!testsupport::waitFor([&] { return !Lines().empty() && Lines()[0].rfind("ready", 0) == 0; }, 20s))
            return false;
        std::istringstream ids(Output({"xdotool", "search", "--classname", title_}));
        return static_cast<bool>(ids >> window_);
    }

    std::vector<std::string> Lines() const { return LinesOf(testsupport::readFile(output_)); }
    const std::string& window() const { return window_; }

    // Whether the client has the focus, as it last reported.
    bool Focused() const {
        bool focused = false;
        for (const std::string& line : Lines()) {
            if (line.rfind("ready", 0) == 0 || line == "focus in") focused = true;
            if (line == "focus out") focused = false;
        }
        return focused;
    }

    // Gives the client the focus when it does not have it (a window of the program may have taken
    // it) and waits until the client reports it.
    bool Focus() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (Focused()) return true;
            MovePointer(300, 250);
            Xdotool("windowfocus --sync " + window_);
            if (testsupport::waitFor([&] { return Focused(); }, 3s)) return true;
        }
        return false;
    }

    // Types the mark ("x", "X" while Caps Lock is on) once the client has the focus; the key and
    // button events that came since the previous mark.
    std::vector<std::string> Mark() {
        bool seen = false;
        for (int attempt = 0; attempt < 3 && !seen; ++attempt) {
            EXPECT_TRUE(Focus()) << "the client never got the focus" << Joined(Lines());
            Xdotool("key x");
            seen = testsupport::waitFor([&] { return Marks() > marks_; }, 5s);
        }
        EXPECT_TRUE(seen) << "the client never got the mark" << Joined(Lines());
        const std::vector<std::string> lines = Lines();
        std::vector<std::string> between;
        int marks = 0;
        for (const std::string& line : lines) {
            if (IsMark(line, "press")) {
                ++marks;
                continue;
            }
            if (IsMark(line, "release")) continue;
            if (marks == marks_ && (line.rfind("key ", 0) == 0 || line.rfind("button ", 0) == 0))
                between.push_back(line);
        }
        marks_ = marks;
        return between;
    }

    static bool IsMark(const std::string& line, const std::string& what) {
        return line == "key " + what + " x x" || line == "key " + what + " X X";
    }
    int Marks() const {
        int n = 0;
        for (const std::string& line : Lines()) n += IsMark(line, "press");
        return n;
    }

    // The Caps Lock lock as the client saw it last. A kept Caps Lock press toggles it for a
    // moment, until the program puts it back: only where it ends counts.
    bool LockOn() const {
        bool on = false;
        for (const std::string& line : Lines()) {
            if (line.rfind("ready lock=", 0) == 0) on = line.back() == '1';
            if (line.rfind("lock ", 0) == 0) on = line.back() == '1';
        }
        return on;
    }

    int Count(const std::string& line) const {
        int n = 0;
        for (const std::string& l : Lines()) n += l == line;
        return n;
    }

    bool running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) pid_ = 0;
        return pid_ > 0;
    }

private:
    std::string output_;
    std::string title_;
    std::string window_;
    pid_t pid_ = 0;
    int marks_ = 0;
};

// One program run for the whole suite: its start takes seconds.
class KeptKeys : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sandbox_ = new apptest::AppSandbox;
        wm_ = Spawn({"evilwm"}, sandbox_->dir.path() + "/evilwm.txt");
        // The window manager first: it grabs Ctrl+Alt+Insert, which the program then leaves to it.
        wmReady_ = testsupport::waitFor(
            [] { return Output({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos; },
            30s);
        app_ = new apptest::AppProcess(*sandbox_, {"--noupdate"});
        started_ = sandbox_->WaitForTrace("started normal", 1, 60s);
        // Keys typed before the program keys hold the keyboard would reach the client.
        held_ = sandbox_->WaitForTrace("program keys held 3", 1, 60s);
        // The dashboard comes up at the start; the client must come after it to keep the focus.
        testsupport::waitFor([] { return !Output({"xdotool", "search", "--onlyvisible", "--name", "^Ondix$"}).empty(); },
                             30s);
    }
    static void TearDownTestSuite() {
        for (const std::string& line : LinesOf(app_->Output()))
            if (line.rfind("Ondix:", 0) == 0) std::printf("%s\n", line.c_str());
        delete app_;
        app_ = nullptr;
        End(wm_);
        delete sandbox_;
        sandbox_ = nullptr;
    }

    void SetUp() override {
        ASSERT_GT(wm_, 0) << "evilwm is not installed (scripts/install-deps.sh installs it)";
        int status = 0;
        ASSERT_TRUE(wmReady_ && ::waitpid(wm_, &status, WNOHANG) == 0)
            << "the window manager is not running: " << testsupport::readFile(sandbox_->dir.path() + "/evilwm.txt");
        ASSERT_TRUE(started_) << app_->Output();
        ASSERT_TRUE(held_) << Joined(sandbox_->TraceLines()) << app_->Output();
        recorder_ = std::make_unique<Recorder>(sandbox_->dir.path(), "recorder" + std::to_string(++clients_));
        ASSERT_TRUE(recorder_->Start()) << Joined(recorder_->Lines());
        recorder_->Mark();
        PastDoublePress();
    }
    void TearDown() override { recorder_.reset(); }

    // Waits until `trace` stands once more in the program's trace than `before`.
    static bool TraceAgain(const std::string& trace, int before) {
        return sandbox_->WaitForTrace(trace, before + 1, 20s);
    }

    static apptest::AppSandbox* sandbox_;
    static apptest::AppProcess* app_;
    static pid_t wm_;
    static bool started_;
    static bool held_;
    static bool wmReady_;
    static int clients_;
    std::unique_ptr<Recorder> recorder_;
};

apptest::AppSandbox* KeptKeys::sandbox_ = nullptr;
apptest::AppProcess* KeptKeys::app_ = nullptr;
pid_t KeptKeys::wm_ = 0;
bool KeptKeys::started_ = false;
bool KeptKeys::held_ = false;
bool KeptKeys::wmReady_ = false;
int KeptKeys::clients_ = 0;

TEST_F(KeptKeys, HotKeysActAndReachNoOtherProgram) {
    struct Case {
        const char* keys;   // what xdotool types while the program key is held
        const char* trace;  // the program's trace of the action; empty: not traced
    } cases[] = {
        {"key t", "event 42 2"},            // larger text on
        {"key Escape", "event 42 3"},       // and off
        {"key l", "event 42 4"},            // the lens
        {"key minus", ""},                  // zoom steps
        {"key KP_Add", ""},
        {"key equal", ""},
        {"key Escape", "event 42 5"},
        {"key f", "event 42 6"},            // full screen
        {"key Escape", "event 42 7"},
        {"key Shift_L", "event 42 0"},      // pointer highlight on
        {"key Shift_L", "event 42 1"},      // and off
        {"key v", ""},                      // voice on
        {"key v", ""},                      // and off
        {"key F12", ""},                    // the time is announced
        {"key Tab", ""},                    // the caret highlight looks for the caret
        {"keydown ctrl|key Left|keyup ctrl", ""},
        {"keydown ctrl|key Up|keyup ctrl", ""},
        {"keydown ctrl|key Down|keyup ctrl", ""},
    };
    int round = 0;
    for (const Case& c : cases) {
        // Each program key in turn.
        const std::string programKey = (round++ % 2) ? "Caps_Lock" : "Insert";
        SCOPED_TRACE(programKey + " + " + c.keys);
        const int before = std::string(c.trace).empty() ? 0 : sandbox_->CountTrace(c.trace);
        ASSERT_TRUE(Steps("keydown " + programKey + "|" + c.keys + "|keyup " + programKey));
        if (*c.trace) {
            EXPECT_TRUE(TraceAgain(c.trace, before)) << Joined(sandbox_->TraceLines());
        }
        const std::vector<std::string> leaked = recorder_->Mark();
        // Ctrl is passed on: the client may see it go down and up, and nothing else.
        std::vector<std::string> unexpected;
        for (const std::string& line : leaked)
            if (line.find("Control_L") == std::string::npos) unexpected.push_back(line);
        EXPECT_TRUE(unexpected.empty()) << Joined(leaked);
        EXPECT_FALSE(recorder_->LockOn());
        PastDoublePress();
    }

    // Ctrl and Right: the active window (the client's) grows by 10 pixels; nothing typed.
    ASSERT_TRUE(Xdotool("windowactivate --sync " + recorder_->window()));
    const int width = WidthOf(recorder_->window());
    ASSERT_GT(width, 0);
    ASSERT_TRUE(Steps("keydown Insert|keydown ctrl|key Right|keyup ctrl|keyup Insert"));
    EXPECT_TRUE(testsupport::waitFor([&] { return WidthOf(recorder_->window()) == width + 10; }, 20s))
        << WidthOf(recorder_->window());
    for (const std::string& line : recorder_->Mark()) EXPECT_NE(line.find("Control_L"), std::string::npos) << line;
}

TEST_F(KeptKeys, ProgramKeysKeepTheirStateExceptOnADoublePress) {
    ASSERT_FALSE(recorder_->LockOn());

    // A single tap does nothing the client can see, and Caps Lock's lock stays as it was.
    for (const char* key : {"Caps_Lock", "Insert"}) {
        SCOPED_TRACE(std::string("single tap of ") + key);
        ASSERT_TRUE(Xdotool(std::string("key ") + key));
        EXPECT_TRUE(recorder_->Mark().empty());
        EXPECT_FALSE(recorder_->LockOn());
        PastDoublePress();
    }

    // A quick double tap: the key's own function once; the client sees one press and release.
    const std::vector<std::string> capsLock{"key press Caps_Lock -", "key release Caps_Lock -"};
    ASSERT_TRUE(Xdotool("key --delay 60 Caps_Lock Caps_Lock"));
    EXPECT_EQ(recorder_->Mark(), capsLock);
    EXPECT_TRUE(recorder_->LockOn());
    PastDoublePress();

    // Caps Lock on: a single tap leaves it on, a double tap turns it off.
    ASSERT_TRUE(Xdotool("key Caps_Lock"));
    EXPECT_TRUE(recorder_->Mark().empty());
    EXPECT_TRUE(recorder_->LockOn());
    PastDoublePress();
    ASSERT_TRUE(Xdotool("key --delay 60 Caps_Lock Caps_Lock"));
    EXPECT_EQ(recorder_->Mark(), capsLock);
    EXPECT_FALSE(recorder_->LockOn());
    PastDoublePress();

    ASSERT_TRUE(Xdotool("key --delay 60 Insert Insert"));
    EXPECT_EQ(recorder_->Mark(), (std::vector<std::string>{"key press Insert -", "key release Insert -"}));
}

TEST_F(KeptKeys, KeysTheHotKeysDoNotUseReachTheClientInOrder) {
    for (const char* programKey : {"Insert", "Caps_Lock"}) {
        SCOPED_TRACE(programKey);
        ASSERT_TRUE(Steps(std::string("key a|keydown ") + programKey + "|key q|keyup " + programKey + "|key b"));
        const std::vector<std::string> lines = recorder_->Mark();
        EXPECT_EQ(lines, (std::vector<std::string>{"key press a a", "key release a a", "key press q q",
                                                   "key release q q", "key press b b", "key release b b"}))
            << Joined(lines);
        EXPECT_FALSE(recorder_->LockOn());
        PastDoublePress();
    }
}

TEST_F(KeptKeys, GestureClicksStayWithTheProgram) {
    const std::string window = recorder_->window();
    ASSERT_TRUE(MovePointer(300, 250));

    // Left click: the client's window is maximised; the press stays away, the release passes.
    ASSERT_TRUE(Steps("keydown Insert|keydown ctrl"));
    ASSERT_TRUE(Xdotool("click 1"));
    EXPECT_TRUE(testsupport::waitFor([&] { return Maximized(window); }, 20s));
    ASSERT_TRUE(Steps("keyup ctrl|keyup Insert"));
    std::vector<std::string> buttons;
    for (const std::string& line : recorder_->Mark())
        if (line.rfind("button", 0) == 0) buttons.push_back(line);
    EXPECT_EQ(buttons, std::vector<std::string>{"button release 1"}) << Joined(recorder_->Lines());
    PastDoublePress();

    // Middle click: the window closes and gets no middle button (nothing pasted).
    ASSERT_TRUE(Xdotool("windowfocus --sync " + window));
    ASSERT_TRUE(Steps("keydown Insert|keydown ctrl"));
    ASSERT_TRUE(Xdotool("click 2"));
    EXPECT_TRUE(testsupport::waitFor([&] { return recorder_->Count("close") == 1; }, 20s)) << Joined(recorder_->Lines());
    ASSERT_TRUE(Steps("keyup ctrl|keyup Insert"));
    EXPECT_TRUE(testsupport::waitFor([&] { return !recorder_->running(); }, 20s));
    for (const std::string& line : recorder_->Lines()) EXPECT_EQ(line.find("button press 2"), std::string::npos);
    for (const std::string& line : recorder_->Lines()) EXPECT_EQ(line.find("button release 2"), std::string::npos);
}

TEST_F(KeptKeys, HeldPlusStepsTheZoomWithEachRepeat) {
    int before = sandbox_->CountTrace("event 42 4");
    ASSERT_TRUE(Steps("keydown Insert|key l|keyup Insert"));
    ASSERT_TRUE(TraceAgain("event 42 4", before));
    PastDoublePress();
    // The lens writes its factor to the settings once it is on.
    ASSERT_TRUE(testsupport::waitFor([&] { return ZoomFactor(sandbox_->UserSettings()) > 0.0f; }, 20s));
    const float start = ZoomFactor(sandbox_->UserSettings());

    // Held for a second and a half: the key repeats after its delay, each repeat a step of 0.5.
    ASSERT_TRUE(Steps("keydown Insert|keydown KP_Add"));
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(Steps("keyup KP_Add|keyup Insert"));
    EXPECT_TRUE(testsupport::waitFor([&] { return ZoomFactor(sandbox_->UserSettings()) >= start + 1.5f; }, 20s))
        << start << " -> " << ZoomFactor(sandbox_->UserSettings());
    EXPECT_TRUE(recorder_->Mark().empty());
    PastDoublePress();

    before = sandbox_->CountTrace("event 42 5");
    ASSERT_TRUE(Steps("keydown Insert|key Escape|keyup Insert"));
    EXPECT_TRUE(TraceAgain("event 42 5", before));
    EXPECT_TRUE(recorder_->Mark().empty());
}

// Last: it ends the program.
TEST_F(KeptKeys, AKilledProgramLeavesNoGrab) {
    const int before = sandbox_->CountTrace("event 42 2");
    ASSERT_TRUE(Steps("keydown Insert|key t"));
    ASSERT_TRUE(TraceAgain("event 42 2", before));
    app_->Kill();  // SIGKILL while the program key is held and the keyboard is the program's
    ASSERT_TRUE(Xdotool("key z"));
    EXPECT_TRUE(testsupport::waitFor([&] { return recorder_->Count("key press z z") == 1; }, 5s))
        << Joined(recorder_->Lines());
    ASSERT_TRUE(Xdotool("keyup Insert"));
    EXPECT_EQ(recorder_->Count("key press t t"), 0);
}

}  // namespace

// The real Ondix switching between two windows of our GTK program ("Alpha1", "Alpha2") says the
// window it lands in, also when the accessibility bus came only after Ondix started, and after the
// bus ended and started again while Ondix ran. One case per test program (ONDIX_BUS_CASE), each on
// its own desktop, with an accessibility bus of the test's own at a fixed address.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "reader_desktop.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Child;
using testsupport::ReaderDesktop;

bool isCase(const char* name) {
    const char* selected = std::getenv("ONDIX_BUS_CASE");
    return selected && std::string(selected) == name;
}

// One window of our GTK program with its entry focused.
struct Program {
    std::string title;
    std::unique_ptr<Child> process;
    std::string window;
};

Program startProgram(const std::string& title) {
    std::vector<std::string> command{"env"};
    for (const std::string& e : ReaderDesktop::accessibleEnv()) command.push_back(e);
    command.insert(command.end(), {std::getenv("ONDIX_GTK_TEST_APP"), "--title", title});
    Program program{title, std::make_unique<Child>(command, true), {}};
    if (program.process->waitForLine("ready", 90s).empty()) return program;
    program.process->send("focus entry");
    testsupport::waitFor([&] {
        program.window = apptest::Shell("xdotool search --onlyvisible --pid " + std::to_string(program.process->pid()) +
                                        " --name '^" + title + "$' 2>/dev/null | tail -1");
        return !program.window.empty();
    }, 60s);
    return program;
}

void activate(const Program& program) {
    std::system(("xdotool windowactivate --sync " + program.window + " >/dev/null 2>&1").c_str());
}

// Waits (bounded) until Ondix's output holds `text` at least `times` times.
bool readerSaid(ReaderDesktop& desktop, const std::string& text, int times = 1) {
    return testsupport::waitFor([&] {
        const std::string output = desktop.readerOutput();
        int found = 0;
        for (auto at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++found;
        return found >= times;
    }, 60s);
}

// The applications hear which events Ondix listens to on their own time: windows are switched until
// the switch to the last one is read, so that Ondix knows the window that is in front (a switch it
// missed would leave it taking the next switch back for no new window).
bool warmUp(ReaderDesktop& desktop, const Program& a, const Program& b) {
    return testsupport::waitFor([&] {
        const std::size_t before = desktop.spoken().size();
        activate(a);
        activate(b);
        return desktop.waitSpoken(before, [&](const std::string& t) { return t.rfind(b.title + ",", 0) == 0; },
                                  2s) >= 0;
    }, 90s);
}

// Switches to each window in turn: the reading of the focused entry after each switch begins with
// the window's name and kind. Empty when all did; else what was said instead.
std::string switchesNameTheWindow(ReaderDesktop& desktop, const std::vector<const Program*>& order) {
    std::string differences;
    for (const Program* program : order) {
        desktop.waitForQuiet();
        const std::size_t before = desktop.spoken().size();
        activate(*program);
        const int at = desktop.waitSpoken(
            before, [](const std::string& t) { return t.find("Entry") != std::string::npos; }, 20s);
        const std::string expected = program->title + ", frame, Entry";
        if (at < 0 || desktop.spoken()[std::size_t(at)].text.rfind(expected, 0) != 0)
            differences += "to " + program->title + ": expected \"" + expected + "...\", spoken\n" +
                           testsupport::joinedSpoken(desktop.spoken(), before);
    }
    return differences;
}

class BusReturnReading : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("ONDIX_GTK_TEST_APP"), nullptr);
        ASSERT_NE(::mkdtemp(dir_), nullptr);
        socket_ = std::string(dir_) + "/bus";
        // Ondix and the programs find the bus at this address (before the session's launcher).
        ::setenv("AT_SPI_BUS_ADDRESS", ("unix:path=" + socket_).c_str(), 1);
    }
    void TearDown() override {
        alpha1_ = {};
        alpha2_ = {};
        bus_.reset();
        ::unlink(socket_.c_str());
        ::rmdir(dir_);
    }

    // The bus and both programs on it.
    void startBusAndPrograms() {
        bus_ = testsupport::startAccessibilityBus(socket_);
        ASSERT_TRUE(bus_);
        alpha1_ = startProgram("Alpha1");
        ASSERT_FALSE(alpha1_.window.empty()) << "Alpha1 did not show";
        alpha2_ = startProgram("Alpha2");
        ASSERT_FALSE(alpha2_.window.empty()) << "Alpha2 did not show";
    }
    // The bus ends, and the programs, which do not join another, with it.
    void endBusAndPrograms() {
        alpha1_ = {};
        alpha2_ = {};
        bus_.reset();
    }

    ReaderDesktop desktop_;
    char dir_[32] = "/tmp/ondix-bus-XXXXXX";
    std::string socket_;
    std::unique_ptr<Child> bus_;
    Program alpha1_, alpha2_;
};

TEST_F(BusReturnReading, WindowSwitchesNameTheWindowAfterTheBusStartedAgain) {
    if (!isCase("restarted")) GTEST_SKIP() << "another case of this program";
    startBusAndPrograms();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(desktop_.startReader()) << desktop_.readerOutput();
    ASSERT_TRUE(warmUp(desktop_, alpha1_, alpha2_)) << desktop_.readerOutput();
    EXPECT_EQ(switchesNameTheWindow(desktop_, {&alpha1_, &alpha2_}), "");

    endBusAndPrograms();
    ASSERT_TRUE(readerSaid(desktop_, "the accessibility bus went away")) << desktop_.readerOutput();
    startBusAndPrograms();
    ASSERT_FALSE(HasFatalFailure());
    // Connected at its start and now again.
    ASSERT_TRUE(readerSaid(desktop_, "accessibility bus connected")) << desktop_.readerOutput();
    ASSERT_TRUE(warmUp(desktop_, alpha1_, alpha2_)) << desktop_.readerOutput();
    EXPECT_EQ(switchesNameTheWindow(desktop_, {&alpha1_, &alpha2_, &alpha1_}), "");
}

TEST_F(BusReturnReading, WindowSwitchesNameTheWindowWhenTheBusCameAfterOndix) {
    if (!isCase("late")) GTEST_SKIP() << "another case of this program";
    ASSERT_TRUE(desktop_.startReader()) << desktop_.readerOutput();
    ASSERT_TRUE(readerSaid(desktop_, "no accessibility bus")) << desktop_.readerOutput();
    startBusAndPrograms();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(readerSaid(desktop_, "accessibility bus connected")) << desktop_.readerOutput();
    ASSERT_TRUE(warmUp(desktop_, alpha1_, alpha2_)) << desktop_.readerOutput();
    EXPECT_EQ(switchesNameTheWindow(desktop_, {&alpha1_, &alpha2_, &alpha1_}), "");
}

}  // namespace

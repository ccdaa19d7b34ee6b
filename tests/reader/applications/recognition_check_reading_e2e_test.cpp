// The real Ondix reading our GTK3 program with recognition of unnamed controls on and a damaged
// English language file (TESSDATA_PREFIX): the focused button without a name needs the file's
// check, which the test holds (SIGSTOP) so that it surely runs meanwhile. Another window's Tab is
// read while it runs; once it ends, the user is told of the damaged file once; a check still running
// when Ondix ends by SIGTERM, SIGINT or SIGHUP ends with it.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "reader_desktop.h"
#include "recognition_data.h"
#include "test_support.h"

namespace {

using std::chrono::seconds;

constexpr char kNotice[] = "message The text recognition data for English is damaged";

// A file of /proc, read at once; empty when the process went meanwhile.
std::string ProcFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char block[4096];
    for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;) text.append(block, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// The check of language data that the process `parent` runs; 0 when there is none.
pid_t RecognitionCheckOf(pid_t parent) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string command = ProcFile(entry.path() / "cmdline");
        if (command.find(std::string("OndixCheck\0recognition-data\0", 28)) == std::string::npos) continue;
        std::istringstream status(ProcFile(entry.path() / "status"));
        for (std::string line; std::getline(status, line);)
            if (line.rfind("PPid:", 0) == 0 && std::atoi(line.c_str() + 5) == parent) return std::atoi(name.c_str());
    }
    return 0;
}

bool Ended(pid_t pid) {
    std::istringstream stat(ProcFile("/proc/" + std::to_string(pid) + "/stat"));
    std::string id, name, state;
    return !(stat >> id >> name >> state) || state == "Z";
}

bool Says(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class RecognitionCheckReading : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::WriteDamagedEnglishData(data.path()));
        desktop.addReaderSettings("[Mon]\r\nuseOcrForFocus=1\r\n");
        desktop.addReaderEnv("TESSDATA_PREFIX=" + data.path());
        std::string why;
        window = desktop.openOursAt({std::getenv("ONDIX_GTK_TEST_APP")}, "^Ondix GTK Test$", "radio1",
                                    "Small, radio button, selected", why);
        ASSERT_FALSE(window.empty()) << why;
        app = &desktop.lastStarted();
        ASSERT_TRUE(CheckStopsAsItStarts());
        app->send("rename button");  // no name: recognition stands in for it
        ondix = desktop.readerProcess()->pid();
    }
    // Ondix's check program, in its sandbox, becomes a script that stops itself and then runs the real
    // check: a damaged file is refused within milliseconds, before a look over /proc on a fast machine
    // may find the check to hold it. Replaced whole (renamed over), so Ondix never finds no program.
    bool CheckStopsAsItStarts() {
        const std::string program = desktop.readerBox()->prog + "/OndixCheck";
        std::error_code error;
        const std::filesystem::path real = std::filesystem::canonical(program, error);
        if (error) return false;
        const std::string script = program + ".stopping";
        {
            std::ofstream out(script);
            out << "#!/bin/sh\nkill -STOP $$\nexec '" << real.string() << "' \"$@\"\n";
            if (!out) return false;
        }
        std::filesystem::permissions(script, std::filesystem::perms::owner_all, error);
        return !error && std::rename(script.c_str(), program.c_str()) == 0;
    }
    void TearDown() override {
        if (check > 0 && !Ended(check)) {
            ::kill(check, SIGKILL);  // left by a failure: it must not outlive the test
            ::kill(check, SIGCONT);
        }
    }

    // Focuses the unnamed button and holds the check its reading starts (stopped already as it
    // started); false when none started.
    bool FocusTheButtonAndHoldTheCheck() {
        app->send("focus button");
        testsupport::waitFor([&] { return (check = RecognitionCheckOf(ondix)) > 0; },
                             testsupport::scaledBound(seconds(30)));
        return check > 0 && ::kill(check, SIGSTOP) == 0;
    }
    int Notices() {
        int count = 0;
        for (const std::string& line : desktop.readerBox()->TraceLines()) count += line.rfind(kNotice, 0) == 0;
        return count;
    }

    testsupport::TempDir data{"ondix-damaged-data"};
    testsupport::ReaderDesktop desktop;
    std::string window;
    testsupport::Child* app = nullptr;
    pid_t ondix = 0;
    pid_t check = 0;
};

TEST_F(RecognitionCheckReading, AnotherWindowIsReadWhileTheCheckRunsAndTheDamageIsToldOnce) {
    testsupport::Child& other = desktop.start({std::getenv("ONDIX_GTK_TEST_APP"), "--title", "Ondix GTK Other"}, true);
    ASSERT_FALSE(other.waitForLine("ready", seconds(90)).empty());
    const std::string otherWindow = desktop.waitForWindow("^Ondix GTK Other$", seconds(120));
    ASSERT_FALSE(otherWindow.empty());
    desktop.keys(window, "shift");  // back to the first window, its focus where it was
    // Above the other one too: recognition reads only what the screen shows of the button's window.
    apptest::Shell("xdotool windowraise " + window);
    desktop.waitForQuiet();

    std::size_t from = desktop.spoken().size();
    ASSERT_TRUE(FocusTheButtonAndHoldTheCheck()) << "no check started: " << desktop.readerOutput();
    // Read without recognition while its check runs.
    EXPECT_GE(desktop.waitSpoken(from, [](const std::string& t) { return Says(t, "push button"); }, seconds(15)), 0)
        << testsupport::joinedSpoken(desktop.spoken(), from);
    desktop.waitForQuiet();

    from = desktop.spoken().size();
    desktop.keys(otherWindow, "Tab");
    EXPECT_GE(desktop.waitSpoken(from, [](const std::string&) { return true; }, seconds(15)), 0)
        << "another window's Tab went unread while the check ran";
    EXPECT_FALSE(Ended(check)) << "the check was still running";
    desktop.waitForQuiet();
    EXPECT_EQ(Notices(), 0) << "nothing is known before the check ends";

    ::kill(check, SIGCONT);
    EXPECT_TRUE(testsupport::waitFor([&] { return Notices() == 1; }, testsupport::scaledBound(seconds(120))))
        << "the damaged file was not told";
    // Its box comes forward and takes the focus (bounded: it may have done so already).
    testsupport::waitFor([&] { return apptest::Shell("xdotool getactivewindow") != window; }, seconds(10));
    desktop.waitForQuiet();
    // Read again (the notice's box took the focus): the file stays refused, and is not told again.
    for (int again = 0; again < 2; ++again) {
        desktop.keys(window, "shift");
        EXPECT_TRUE(desktop.commandAndHear(*app, "focus radio1", [](const std::string& t) { return Says(t, "Small"); }));
        from = desktop.spoken().size();
        app->send("focus button");
        EXPECT_GE(desktop.waitSpoken(from, [](const std::string& t) { return Says(t, "push button"); }, seconds(15)),
                  0)
            << testsupport::joinedSpoken(desktop.spoken(), from);
    }
    desktop.waitForQuiet();
    EXPECT_EQ(Notices(), 1);
    EXPECT_EQ(RecognitionCheckOf(ondix), 0) << "the file was checked again";
}

// Each signal that ends Ondix.
class CheckEndsWithOndix : public RecognitionCheckReading, public ::testing::WithParamInterface<int> {};

TEST_P(CheckEndsWithOndix, ACheckStillRunningEndsWithOndix) {
    ASSERT_TRUE(FocusTheButtonAndHoldTheCheck()) << "no check started: " << desktop.readerOutput();
    ASSERT_EQ(::kill(ondix, GetParam()), 0);
    EXPECT_TRUE(desktop.readerProcess()->WaitExit(testsupport::scaledBound(seconds(30))).has_value());
    EXPECT_TRUE(testsupport::waitFor([&] { return Ended(check); }, seconds(10)))
        << "the check outlived Ondix";
}

INSTANTIATE_TEST_SUITE_P(Signals, CheckEndsWithOndix, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace

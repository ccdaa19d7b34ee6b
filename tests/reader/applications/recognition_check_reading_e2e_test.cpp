// The real Ondix reading our GTK3 program with recognition of unnamed controls on and a damaged
// English language file (TESSDATA_PREFIX): the focused button without a name needs the file's
// check, which stops itself (SIGSTOP) as it starts so that it surely runs meanwhile. Another
// window's Tab is read while it runs; once it ends, the user is told of the damaged file once; a check still running
// when Ondix ends by SIGTERM, SIGINT or SIGHUP ends with it. Without the check program, the user is
// told once that recognition is off. A FIFO as the verdict file holds no reading.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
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
constexpr char kMissingNotice[] = "message Text recognition is off: its check program OndixCheck is missing";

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
        if (command.find(std::string("OndixCheck\0recognition-data-input\0", 34)) == std::string::npos) continue;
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

bool Stopped(pid_t pid) {
    std::istringstream stat(ProcFile("/proc/" + std::to_string(pid) + "/stat"));
    std::string id, name, state;
    return (stat >> id >> name >> state) && state == "T";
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

    // Focuses the unnamed button and finds the check its reading starts, once it stopped itself (a
    // stop sent before that would only be undone by the SIGCONT that should let it go on); false
    // when none started.
    bool FocusTheButtonAndHoldTheCheck() {
        app->send("focus button");
        testsupport::waitFor([&] { return (check = RecognitionCheckOf(ondix)) > 0 && Stopped(check); },
                             testsupport::scaledBound(seconds(30)));
        return check > 0 && Stopped(check);
    }
    // Once a notice's box came forward and took the focus (bounded: it may have done so already), the
    // first window's button is focused and read twice more, each time from another control.
    void ReadTheButtonAgainAfterTheNotice() {
        testsupport::waitFor([&] { return apptest::Shell("xdotool getactivewindow") != window; }, seconds(10));
        desktop.waitForQuiet();
        for (int again = 0; again < 2; ++again) {
            desktop.keys(window, "shift");
            EXPECT_TRUE(
                desktop.commandAndHear(*app, "focus radio1", [](const std::string& t) { return Says(t, "Small"); }));
            const std::size_t from = desktop.spoken().size();
            app->send("focus button");
            EXPECT_GE(
                desktop.waitSpoken(from, [](const std::string& t) { return Says(t, "push button"); }, seconds(15)), 0)
                << testsupport::joinedSpoken(desktop.spoken(), from);
        }
        desktop.waitForQuiet();
    }
    int Notices(const char* notice = kNotice) {
        int count = 0;
        for (const std::string& line : desktop.readerBox()->TraceLines()) count += line.rfind(notice, 0) == 0;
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
    other.send("focus entry");
    ASSERT_FALSE(other.waitForLine("focus entry", seconds(30)).empty());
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

    // The other window's Tab, from its entry to its text view ("Notes"): that is what is read, not
    // anything of the window whose check runs.
    from = desktop.spoken().size();
    desktop.keys(otherWindow, "Tab");
    EXPECT_GE(desktop.waitSpoken(from, [](const std::string& t) { return Says(t, "Notes"); }, seconds(15)), 0)
        << "another window's Tab went unread while the check ran: "
        << testsupport::joinedSpoken(desktop.spoken(), from);
    EXPECT_FALSE(Ended(check)) << "the check was still running";
    desktop.waitForQuiet();
    EXPECT_EQ(Notices(), 0) << "nothing is known before the check ends";

    ::kill(check, SIGCONT);
    EXPECT_TRUE(testsupport::waitFor([&] { return Notices() == 1; }, testsupport::scaledBound(seconds(120))))
        << "the damaged file was not told";
    // Read again (the notice's box took the focus): the file stays refused, and is not told again.
    ReadTheButtonAgainAfterTheNotice();
    EXPECT_EQ(Notices(), 1);
    EXPECT_EQ(RecognitionCheckOf(ondix), 0) << "the file was checked again";
}

// The verdict file is a FIFO (as a hung network home behaves): the reading is not held by it, the
// check runs all the same and the damaged file is told once it ends.
TEST_F(RecognitionCheckReading, AFifoAsTheVerdictFileDoesNotStopReading) {
    const std::string folder = desktop.readerBox()->home + "/.cache/Ondix";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::mkfifo((folder + "/recognition-data-checks").c_str(), 0600), 0);
    const std::size_t from = desktop.spoken().size();
    ASSERT_TRUE(FocusTheButtonAndHoldTheCheck()) << "no check started: " << desktop.readerOutput();
    EXPECT_GE(desktop.waitSpoken(from, [](const std::string& t) { return Says(t, "push button"); }, seconds(15)), 0)
        << testsupport::joinedSpoken(desktop.spoken(), from);
    ::kill(check, SIGCONT);
    EXPECT_TRUE(testsupport::waitFor([&] { return Notices() == 1; }, testsupport::scaledBound(seconds(120))))
        << "the damaged file was not told";
    // Lets a reader blocked on the FIFO go, so that the test can end.
    const int writer = ::open((folder + "/recognition-data-checks").c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
}

// Without OndixCheck in the program folder no language data is loaded, and the user is told once
// that text recognition is off (not that the data is damaged); the button is read all the same.
TEST_F(RecognitionCheckReading, AMissingCheckProgramIsToldOnce) {
    ASSERT_EQ(::unlink((desktop.readerBox()->prog + "/OndixCheck").c_str()), 0);
    const std::size_t from = desktop.spoken().size();
    app->send("focus button");
    EXPECT_GE(desktop.waitSpoken(from, [](const std::string& t) { return Says(t, "push button"); }, seconds(15)), 0)
        << testsupport::joinedSpoken(desktop.spoken(), from);
    EXPECT_TRUE(testsupport::waitFor([&] { return Notices(kMissingNotice) == 1; }, seconds(30)))
        << "the missing check program was not told";
    // Read again: not told again.
    ReadTheButtonAgainAfterTheNotice();
    EXPECT_EQ(Notices(kMissingNotice), 1);
    EXPECT_EQ(Notices(kNotice), 0);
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

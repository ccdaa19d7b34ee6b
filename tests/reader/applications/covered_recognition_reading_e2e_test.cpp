// The real Ondix reading our GTK3 program with recognition of unnamed controls on: its button without
// a name is read by the text its picture shows; with another window lying over the button (a window
// that takes no focus, so that the button's window keeps the keyboard under it), the button is read
// without recognition, never by the other window's text.
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "reader_desktop.h"
#include "test_support.h"

namespace {

using std::chrono::seconds;

bool Says(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A window's outer geometry as xdotool tells it: x, y, width, height; false when it cannot be read.
bool Geometry(const std::string& window, int (&geometry)[4]) {
    std::istringstream shell(apptest::Shell("xdotool getwindowgeometry --shell " + window));
    int found = 0;
    const char* names[] = {"X=", "Y=", "WIDTH=", "HEIGHT="};
    for (std::string line; std::getline(shell, line);)
        for (int k = 0; k < 4; ++k)
            if (line.rfind(names[k], 0) == 0) {
                geometry[k] = std::atoi(line.c_str() + std::string(names[k]).size());
                ++found;
            }
    return found == 4;
}

class CoveredRecognitionReading : public ::testing::Test {
protected:
    void SetUp() override {
        desktop.addReaderSettings("[Mon]\r\nuseOcrForFocus=1\r\n");
        std::string why;
        window = desktop.openOursAt({std::getenv("ONDIX_GTK_TEST_APP")}, "^Ondix GTK Test$", "radio1",
                                    "Small, radio button, selected", why);
        ASSERT_FALSE(window.empty()) << why;
        app = &desktop.lastStarted();
        app->send("rename button");  // no name: recognition stands in for it
    }

    // Moves the focus away and back to the button without a name; its reading, or "" when none came.
    std::string ReadTheButton() {
        EXPECT_TRUE(desktop.commandAndHear(*app, "focus check", [](const std::string& t) { return Says(t, "Remember"); }));
        desktop.waitForQuiet();
        const std::size_t from = desktop.spoken().size();
        app->send("focus button");
        // Recognition takes a while on a loaded machine.
        const int at = desktop.waitSpoken(from, [](const std::string& t) { return Says(t, "push button"); },
                                          testsupport::scaledBound(seconds(60)));
        return at < 0 ? std::string() : desktop.spoken()[static_cast<std::size_t>(at)].text;
    }

    testsupport::ReaderDesktop desktop;
    std::string window;
    testsupport::Child* app = nullptr;
};

TEST_F(CoveredRecognitionReading, AButtonUnderAnotherWindowIsReadWithoutItsText) {
    // The first readings go on without recognition while its language file is checked.
    std::string uncovered;
    testsupport::waitFor([&] { return Says(uncovered = ReadTheButton(), "Press"); }, testsupport::scaledBound(seconds(90)));
    EXPECT_TRUE(Says(uncovered, "Press")) << "uncovered: " << uncovered;

    int geometry[4] = {};
    ASSERT_TRUE(Geometry(window, geometry));
    const std::string program = std::string(std::getenv("ONDIX_SOURCE_DIR")) + "/tests/reader/applications/data/cover_window.py";
    testsupport::Child& cover = desktop.start(
        {"/usr/bin/python3", program, std::to_string(geometry[2]), std::to_string(geometry[3])}, true);
    ASSERT_FALSE(cover.waitForLine("ready", seconds(60)).empty());
    const std::string coverWindow = desktop.waitForWindow("^Ondix Cover$", seconds(60));
    ASSERT_FALSE(coverWindow.empty());
    // Over the whole window, the pointer away from both; the button's window keeps the keyboard.
    apptest::Shell("xdotool windowmove " + coverWindow + " " + std::to_string(geometry[0]) + " " +
                   std::to_string(geometry[1]) + " windowraise " + coverWindow + " mousemove 1279 799 2>/dev/null");
    int at[4] = {};
    EXPECT_TRUE(testsupport::waitFor(
        [&] { return Geometry(coverWindow, at) && at[0] == geometry[0] && at[1] == geometry[1]; }, seconds(10)))
        << "the cover stands at " << at[0] << "," << at[1];
    if (apptest::Shell("xdotool getactivewindow") != window) apptest::Shell("xdotool windowfocus --sync " + window);
    desktop.waitForQuiet();

    const std::string covered = ReadTheButton();
    EXPECT_FALSE(covered.empty()) << "the button went unread under the other window";
    EXPECT_FALSE(Says(covered, "Cover") || Says(covered, "over")) << "read the window over it: " << covered;
    EXPECT_FALSE(Says(covered, "Press")) << "covered: " << covered;
}

}  // namespace

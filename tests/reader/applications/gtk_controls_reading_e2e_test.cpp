// The real Ondix reads the controls of our GTK3 test program, one table of steps: the key typed,
// then exactly what must be spoken (nothing twice, nothing for an object without the focus).
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "reader_desktop.h"
#include "test_support.h"

namespace {

using testsupport::ReadingStep;

TEST(GtkControlsReading, EveryCommonControlIsReadOnceWithItsState) {
    testsupport::ReaderDesktop desktop;
    std::string why;
    const std::string window = desktop.openOursAt({std::getenv("ONDIX_GTK_TEST_APP")}, "^Ondix GTK Test$", "radio1",
                                                  "Small, radio button, selected", why);
    ASSERT_FALSE(window.empty()) << why;
    auto& app = desktop.lastStarted();

    // A tree's rows read their state, position among their siblings and level (first when it
    // changed); the question of a message dialog is read with its button.
    const std::vector<ReadingStep> steps = {
        {"Right", {"Large, radio button, selected"}},
        {"Left", {"Small, radio button, selected"}},
        {"Tab", {"Food, tree table"}},
        {"Down", {"Vegetables, tree item, collapsed, 2 / 2, level 0"}},
        {"shift+Right", {"expanded, Vegetables, tree item, 2 / 2, level 0"}},
        {"Down", {"level 1, Leek, tree item, 1 / 1"}},
        {"Up", {"level 0, Vegetables, tree item, expanded, 2 / 2"}},
        {"F10", {"File, menu item, expanded"}},
        {"Down", {"Open, menu item"}},
        {"Down", {"Close, menu item"}},
        {"Down", {"Word Wrap, check menu item"}},
        {"Down", {"Plain, radio menu item, selected"}},
        {"Down", {"Rich, radio menu item"}},
        {"Down", {"Recent, menu item, expanded"}},
        {"Escape Escape", {"Food, tree table"}},
        // A label with a link: the label and its link take the focus together, read once.
        {"Tab", {"Read the guide first, label"}},
        // A file chooser: its title and role, then the focused list of files; not what else it shows
        // (its places, its labels), nor the row GTK selects in the list as the list fills and as the
        // dialog closes.
        {"ctrl+o", {"Open File, file chooser, Files, table"}},
        {"Escape", {"Ondix GTK Test, frame, Read the guide first, label||Read the guide first, label"}},
    };
    const std::string differences =
        desktop.runSteps(window, steps, {"", {}}, std::chrono::seconds(15));
    EXPECT_EQ(differences, "");

    // A message dialog: its title and role, its question, then the focused button.
    const std::size_t dialogFrom = desktop.spoken().size();
    EXPECT_TRUE(desktop.commandAndHear(app, "dialog", [](const std::string& t) {
        return t == "Question, alert, Save the changes?, No, push button, Alt+N";
    })) << testsupport::joinedSpoken(desktop.spoken(), dialogFrom);
}

// A plain combo box: GTK gives the focus to the toggle button inside it, which is read as the
// combo box it is part of (its name, its kind and its choice); a new choice by the arrow keys is read.
TEST(GtkControlsReading, AComboBoxIsReadWithItsNameAndChoice) {
    testsupport::ReaderDesktop desktop;
    std::string why;
    const std::string window =
        desktop.openOursAt({std::getenv("ONDIX_GTK_TEST_APP")}, "^Ondix GTK Test$", "button", "Press", why);
    ASSERT_FALSE(window.empty()) << why;
    const std::vector<ReadingStep> steps = {
        {"Tab", {"Small, radio button, selected"}},
        {"Tab", {"Food, tree table"}},
        {"Tab", {"Read the guide first, label"}},
        {"Tab", {"Colour : Blue, combo box"}},
        {"Down", {"Green"}},
        {"Up", {"Blue"}},
        {"shift+Tab", {"Read the guide first, label"}},
        {"Tab", {"Colour : Blue, combo box"}},
    };
    EXPECT_EQ(desktop.runSteps(window, steps, {"", {}}, std::chrono::seconds(15)), "");
}

// A check box taking the focus reads its name and state with it, also in a program that answers
// nothing for a while right after it told the gain, as on a loaded machine (600 ms; 2.5 s, 3.5 s and
// 7.5 s, where the reading would not even learn what the object is: it is made again once the
// program answers, however many times it was asked meanwhile). Not the check box without its name,
// and not nothing.
TEST(GtkControlsReading, ACheckBoxTakingTheFocusInABusyProgramReadsItsName) {
    testsupport::ReaderDesktop desktop;
    std::string why;
    const std::string window = desktop.openOursAt({std::getenv("ONDIX_GTK_TEST_APP")}, "^Ondix GTK Test$", "radio1",
                                                  "Small, radio button, selected", why);
    ASSERT_FALSE(window.empty()) << why;
    auto& app = desktop.lastStarted();
    for (int busyMs : {0, 600, 2500, 3500, 7500}) {
        SCOPED_TRACE("busy for " + std::to_string(busyMs) + " ms");
        ASSERT_TRUE(desktop.commandAndHear(app, "focus entry", [](const std::string& t) {
            return t.find("Entry") != std::string::npos;
        })) << testsupport::joinedSpoken(desktop.spoken());
        desktop.waitForQuiet();
        const std::size_t from = desktop.spoken().size();
        app.send("slowfocus check " + std::to_string(busyMs));
        // Stretched in the sanitized builds, whose Ondix reads the program several times slower once it answers.
        EXPECT_GE(desktop.waitSpoken(from, [](const std::string&) { return true; },
                                     testsupport::scaledBound(std::chrono::seconds(15))),
                  0);
        desktop.waitForQuiet();
        const auto said = desktop.spoken();
        ASSERT_GT(said.size(), from) << desktop.readerOutput();
        EXPECT_EQ(said[from].text, "Remember me, check box, not checked") << testsupport::joinedSpoken(said, from);
    }
}

}  // namespace

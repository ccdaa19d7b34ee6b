// The real Ondix reads the controls of our GTK3 test program, one table of steps: the key typed,
// then exactly what must be spoken (nothing twice, nothing for an object without the focus).
#include <gtest/gtest.h>

#include "reader_desktop.h"

namespace {

using testsupport::ReadingStep;

TEST(GtkControlsReading, EveryCommonControlIsReadOnceWithItsState) {
    testsupport::ReaderDesktop desktop;
    auto& app = desktop.start({std::getenv("ONDIX_GTK_TEST_APP")}, true);
    ASSERT_FALSE(app.waitForLine("ready", std::chrono::seconds(90)).empty());
    const std::string window = desktop.waitForWindow("^Ondix GTK Test$", std::chrono::seconds(30));
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(desktop.startReader()) << desktop.readerOutput();
    app.send("focus check");
    ASSERT_TRUE(desktop.warmUp(window, "shift+Tab Tab", std::chrono::seconds(60))) << desktop.readerOutput();
    const std::size_t before = desktop.spoken().size();
    app.send("focus radio1");
    ASSERT_GE(desktop.waitSpoken(before, [](const std::string& t) { return t == "Small, radio button, selected"; },
                                 std::chrono::seconds(20)), 0);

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
    };
    const std::string differences =
        desktop.runSteps(window, steps, {"", {}}, std::chrono::seconds(15));
    EXPECT_EQ(differences, "");

    // A message dialog: its title and role, its question, then the focused button.
    const std::size_t dialogFrom = desktop.spoken().size();
    app.send("dialog");
    EXPECT_GE(desktop.waitSpoken(dialogFrom, [](const std::string& t) {
        return t == "Question, alert, Save the changes?, No, push button, Alt+N";
    }, std::chrono::seconds(30)), 0) << testsupport::joinedSpoken(desktop.spoken(), dialogFrom);
}

}  // namespace

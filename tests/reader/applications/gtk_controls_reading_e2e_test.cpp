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

    const std::vector<ReadingStep> steps = {
        {"Right", {"Large, radio button, selected"}},
        {"Left", {"Small, radio button, selected"}},
        {"F10", {"File, menu item, expanded"}},
        {"Down", {"Open, menu item"}},
        {"Down", {"Close, menu item"}},
        {"Down", {"Word Wrap, menu item"}},
        {"Down", {"Plain, menu item, selected"}},
        {"Down", {"Rich, menu item"}},
        {"Down", {"Recent, menu item, expanded"}},
        {"Escape Escape", {"Small, radio button, selected"}},
    };
    const std::string differences =
        desktop.runSteps(window, steps, {"", {}}, std::chrono::seconds(15));
    EXPECT_EQ(differences, "");
}

}  // namespace

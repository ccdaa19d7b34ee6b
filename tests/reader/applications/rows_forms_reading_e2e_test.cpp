// The real Ondix reads the rows of GTK 3 tree views and the fields of a form by their own text:
// Thunar's folder tree (rows named by their text cell, expanded and collapsed), a zenity check list
// (each row by its text with its check state, a click on the check mark read) and a zenity form (each
// field by the label beside it, which GTK gives no relation). One program per test program
// (ONDIX_ROWS_APP).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/automation/automation.h"
#include "platform/real/atspi/atspi_automation.h"
#include "reader_desktop.h"
#include "test_support.h"

namespace {

using testsupport::ReadingStep;

bool installed(const std::string& program) {
    return !apptest::Shell("command -v " + program + " 2>/dev/null").empty();
}

// Clicks the middle of the cell that has the keyboard focus inside the focused table, found over the
// accessibility bus as a user's eye finds it on the screen.
bool clickFocusedCell() {
    auto automation = platform::makeAtspiAutomation(3000);
    auto table = automation->getFocusedElement();
    if (table.failed() || !table.value()) return false;
    platform::ElementPtr cell;
    auto child = table.value()->rawFirstChild();
    for (int i = 0; i < 100 && !cell && child.ok() && child.value(); ++i) {
        auto focused = child.value()->currentHasKeyboardFocus();
        if (focused.ok() && focused.value()) cell = child.value();
        else child = child.value()->rawNextSibling();
    }
    if (!cell) return false;
    auto bounds = cell->currentBoundingRectangle();
    if (bounds.failed() || bounds.value().width <= 0) return false;
    const platform::RectD& r = bounds.value();
    const int x = int(r.left + r.width / 2), y = int(r.top + r.height / 2);
    return std::system(("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1").c_str()) == 0;
}

TEST(RowsAndFormsReading, RowsAndFieldsAreReadByTheirOwnText) {
    const std::string app = std::getenv("ONDIX_ROWS_APP") ? std::getenv("ONDIX_ROWS_APP") : "";
    testsupport::ReaderDesktop desktop;
    testsupport::TempDir home("ondix-rows");
    std::string why, window;
    std::vector<ReadingStep> steps;
    std::string toggle;  // what a click on the focused control's check mark reads, where it has one
    if (app == "thunar") {
        if (!installed("thunar")) GTEST_SKIP() << "thunar is not installed (scripts/install-deps.sh installs it)";
        // A home of our own with two folders, one holding two more; the window shows its folder tree.
        for (const char* folder : {"Documents", "Pictures/Holiday", "Pictures/Work"})
            std::filesystem::create_directories(home.path() + "/home/" + folder);
        const std::string settings = home.path() + "/config/xfce4/xfconf/xfce-perchannel-xml";
        std::filesystem::create_directories(settings);
        std::ofstream(settings + "/thunar.xml")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<channel name=\"thunar\" version=\"1.0\">\n"
               "  <property name=\"last-side-pane\" type=\"string\" value=\"ThunarTreePane\"/>\n</channel>\n";
        // Thunar's settings service is started by the test's own session bus, with the bus's
        // environment: it reads and writes the settings above, not the user's.
        ASSERT_EQ(std::system(("dbus-update-activation-environment XDG_CONFIG_HOME=" + home.path() + "/config HOME=" +
                               home.path() + "/home").c_str()),
                  0);
        // The warm-up goes to the tree and back to the folder's view.
        window = desktop.openWithReader({"env", "HOME=" + home.path() + "/home", "XDG_CONFIG_HOME=" + home.path() + "/config",
                                         "thunar", home.path() + "/home"},
                                        false, "^home - Thunar$", "shift+Tab Tab", why);
        ASSERT_FALSE(window.empty()) << why;
        // Each row by its text cell's name, with its state, place and level.
        steps = {
            {"shift+Tab", {"tree table"}},
            {"Down", {"Trash, tree item, 3 / 4, level 0"}},
            {"Up", {"home, tree item, collapsed, 2 / 4, level 0"}},
            {"shift+Right", {"expanded, home, tree item, 2 / 4, level 0"}},
            {"Down", {"level 1, Documents, tree item, 1 / 2"}},
            {"shift+Left", {"level 0, home, tree item, expanded, 2 / 4"}},
        };
    } else if (app == "checklist") {
        if (!installed("zenity")) GTEST_SKIP() << "zenity is not installed (scripts/install-deps.sh installs it)";
        window = desktop.openWithReader({"zenity", "--list", "--checklist", "--title=Fruit", "--column=Pick",
                                         "--column=Fruit", "--column=Colour", "TRUE", "Apple", "red", "FALSE",
                                         "Banana", "yellow", "FALSE", "Cherry", "red"},
                                        false, "^Fruit$", "Tab shift+Tab", why);
        ASSERT_FALSE(window.empty()) << why;
        // The focus is on a row's check mark: the row is read by its text cells, with the mark's state.
        steps = {
            {"Down", {"Banana, yellow, check box, not checked"}},
            {"Down", {"Cherry, red, check box, not checked"}},
            {"Up", {"Banana, yellow, check box, not checked"}},
        };
        toggle = "checked, Banana, yellow, check box";
    } else if (app == "form") {
        if (!installed("zenity")) GTEST_SKIP() << "zenity is not installed (scripts/install-deps.sh installs it)";
        window = desktop.openWithReader({"zenity", "--forms", "--title=Order", "--text=Order", "--add-entry=Name",
                                         "--add-combo=Colour", "--combo-values=Red|Green|Blue",
                                         "--add-calendar=Delivery date"},
                                        false, "^Order$", "Tab shift+Tab", why);
        ASSERT_FALSE(window.empty()) << why;
        // GTK lists the grid's labels and fields from its last row up, without relations: each field is
        // read by the label on its own line.
        steps = {
            {"Tab", {"Colour, combo box"}},
            {"Tab", {"Delivery date, calendar"}},
            {"shift+Tab", {"Colour, combo box"}},
            // An empty field (its value a blank) reads its label alone.
            {"shift+Tab", {"Name, text"}},
        };
    } else {
        GTEST_SKIP() << "no program named";
    }
    desktop.waitForQuiet();
    const std::size_t from = desktop.spoken().size();
    EXPECT_EQ(desktop.runSteps(window, steps, {"", {}}, std::chrono::seconds(15)), "")
        << testsupport::joinedSpoken(desktop.spoken(), from);
    if (toggle.empty()) return;
    // GTK 3's tree view toggles a check mark on a click only (zenity's Space moves nothing).
    desktop.waitForQuiet();
    const std::size_t before = desktop.spoken().size();
    ASSERT_TRUE(clickFocusedCell());
    desktop.waitSpoken(before, [&](const std::string& t) { return t == toggle; }, std::chrono::seconds(15));
    desktop.waitForQuiet();
    const auto said = desktop.spoken();
    ASSERT_GT(said.size(), before) << "the click read nothing; Ondix wrote:\n" << desktop.readerOutput();
    EXPECT_EQ(said.back().text, toggle) << testsupport::joinedSpoken(said, before);
}

}  // namespace

// The real Ondix reads the controls of our Qt test program (Qt 5 or Qt 6, as ONDIX_QT_VERSION says),
// one table of steps: the key typed, then exactly what must be spoken.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "reader_desktop.h"
#include "test_support.h"

namespace {

using testsupport::ReadingStep;

std::string qtVersion() {
    const char* version = std::getenv("ONDIX_QT_VERSION");
    return version ? version : "5";
}

// Our Qt test program read by Ondix, its focus on its button.
std::string openOnTheButton(testsupport::ReaderDesktop& desktop, std::string& why) {
    const std::string program = std::string(std::getenv("ONDIX_SOURCE_DIR")) + "/tests/platform/automation/qt_test_app.py";
    return desktop.openOursAt({"/usr/bin/python3", program, qtVersion()}, "^Ondix Qt Test$", "button", "Press", why);
}

TEST(QtControlsReading, EveryCommonControlIsReadOnceWithItsState) {
    testsupport::ReaderDesktop desktop;
    std::string why;
    const std::string window = openOnTheButton(desktop, why);
    ASSERT_FALSE(window.empty()) << why;
    auto& app = desktop.lastStarted();
    // The focus left the entry first, so that its coming back is a move that is read.
    ASSERT_TRUE(desktop.commandAndHear(app, "focus entry", [](const std::string& t) {
        return t.find("Entry") != std::string::npos;
    })) << testsupport::joinedSpoken(desktop.spoken());

    // Entering a list names the list first (a new container); a menu bar's menu reads its access key.
    const std::vector<ReadingStep> steps = {
        {"Tab", {"Remember me, check box, not checked"}},
        {"space", {"checked, Remember me, check box"}},
        {"Tab", {"Small, radio button, selected"}},
        {"Right", {"Large, radio button, selected"}},
        {"Tab", {"Fruits, list, Apple, list item, not selected, 1 / 3"}},
        // Qt sends the focus gain and the selection of the item in either order: on a busy machine the
        // reading may come before the item is selected.
        {"Down", {"Banana, list item, selected, 2 / 3||Banana, list item, not selected, 2 / 3"}},
        // Alt held a moment around F: a busy Qt takes a quick Alt press and release for the menu bar's
        // own toggle, and the menu would close at once.
        {"keydown alt sleep 0.3 key f sleep 0.3 keyup alt", {"?popup menu", "?File, menu item, expanded, Alt+F", "Open, menu item"}},
        {"Down", {"Close, menu item"}},
        {"Down", {"Word Wrap, menu item"}},
        {"Down", {"Plain, menu item, selected"}},
        {"Down", {"Rich, menu item"}},
        {"Down", {"Recent, menu item, collapsed"}},
        {"Escape", {"File, menu item, collapsed, Alt+F"}},
        // Back in the window the list has the focus: both tell it of the list, whose current item is
        // marked focused and read.
        {"Escape", {"Fruits, list, Banana, list item, selected, 2 / 3"}},
        // Tabbing into the list again: both tell the focus of the list only (its current item has not
        // changed); the current item is read.
        {"shift+Tab", {"Large, radio button, selected"}},
        {"Tab", {"Fruits, list, Banana, list item, selected, 2 / 3"}},
        // A tree: Qt names no nesting of its rows; their level comes from their indentation, their
        // position from their place (Qt gives a new object for a row each time one is asked for).
        // Expanding a row is not read: Qt tells no event of it.
        {"Tab", {"Fruit, tree item, collapsed, 1 / 2, level 0"}},
        {"Right", {}},
        {"Down", {"level 1, Apple, tree item, 1 / 2"}},
        {"Down", {"Pear, tree item, 2 / 2, level 1"}},
        {"Down", {"level 0, Vegetables, tree item, collapsed, 2 / 2"}},
    };
    EXPECT_EQ(desktop.runSteps(window, steps, {"", {}}, std::chrono::seconds(15)), "");

    // A message box: its title and role, its question, then the focused button.
    const std::size_t dialogFrom = desktop.spoken().size();
    EXPECT_TRUE(desktop.commandAndHear(app, "dialog", [](const std::string& t) {
        return t.find("Question, alert message, Save the changes?, ") == 0 && t.find("push button") != std::string::npos;
    })) << testsupport::joinedSpoken(desktop.spoken(), dialogFrom);
}

// A list taking the focus reads its current item with it, also in a program that answers nothing for
// a while right after it told the gain, as on a loaded machine: longer than a call waits (600 ms),
// and longer than the routing of a gain waits (2.5 s and 3.5 s: the gain is tried again once the
// program answers). Not the list alone, and not nothing.
TEST(QtControlsReading, AListTakingTheFocusInABusyProgramReadsItsCurrentItem) {
    testsupport::ReaderDesktop desktop;
    std::string why;
    const std::string window = openOnTheButton(desktop, why);
    ASSERT_FALSE(window.empty()) << why;
    auto& app = desktop.lastStarted();
    for (int busyMs : {0, 600, 2500, 3500}) {
        SCOPED_TRACE("busy for " + std::to_string(busyMs) + " ms");
        ASSERT_TRUE(desktop.commandAndHear(app, "focus entry", [](const std::string& t) {
            return t.find("Entry") != std::string::npos;
        })) << testsupport::joinedSpoken(desktop.spoken());
        desktop.waitForQuiet();
        const std::size_t from = desktop.spoken().size();
        app.send("slowfocus list " + std::to_string(busyMs));
        // Stretched in the sanitized builds, whose Ondix reads the program several times slower once it answers.
        EXPECT_GE(desktop.waitSpoken(from, [](const std::string&) { return true; },
                                     testsupport::scaledBound(std::chrono::seconds(15))),
                  0);
        desktop.waitForQuiet();
        const auto said = desktop.spoken();
        ASSERT_GT(said.size(), from) << desktop.readerOutput();
        EXPECT_EQ(said[from].text, "Fruits, list, Apple, list item, not selected, 1 / 3")
            << testsupport::joinedSpoken(said, from);
    }
}

// A combo box is named by its label (Qt names it by its choice and its label by a relation) and
// reads its choice; a new choice by the arrow keys is read. A rich-text tool tip reads without its
// tags; object replacement characters are not spoken; a nameless box that takes the focus and
// exposes nothing else (as qterminal's terminal) reads its window and role.
TEST(QtControlsReading, ComboBoxesTipsAndBoxesWithoutText) {
    testsupport::ReaderDesktop desktop;
    std::string why;
    const std::string window = openOnTheButton(desktop, why);
    ASSERT_FALSE(window.empty()) << why;
    const std::vector<ReadingStep> steps = {
        {"Tab", {"Size: Medium, combo box"}},
        {"Down", {"Large"}},
        {"Up", {"Medium"}},
        {"Tab", {"Position, push button, Enforcing a window position & size"}},
        {"Tab", {"Gallery, push button"}},
        {"Tab", {"Ondix Qt Test, frame, filler"}},
        {"shift+Tab", {"Gallery, push button"}},
        {"Tab", {"Ondix Qt Test, frame, filler"}},
    };
    EXPECT_EQ(desktop.runSteps(window, steps, {"", {}}, std::chrono::seconds(15)), "");
}

// A tab bar (Qt names it by its shown tab and tells no gain of that tab) reads as its shown tab, with
// its place, once: not the tab list, then the same tab again. Moving between tabs reads each once;
// leaving for the page and coming back reads the shown tab again.
TEST(QtControlsReading, TabBarReadsItsShownTabOnce) {
    testsupport::ReaderDesktop desktop;
    std::string why;
    const std::string window = openOnTheButton(desktop, why);
    ASSERT_FALSE(window.empty()) << why;
    ASSERT_TRUE(desktop.commandAndHear(desktop.lastStarted(), "focus pad", [](const std::string& t) {
        return t.find("filler") != std::string::npos;
    })) << testsupport::joinedSpoken(desktop.spoken());
    const std::vector<ReadingStep> steps = {
        {"Tab", {"Colours, page tab, 1 / 2"}},
        {"Right", {"Fonts, page tab, 2 / 2"}},
        {"Tab", {"Fonts option, check box, not checked"}},
        {"shift+Tab", {"Fonts, page tab, 2 / 2"}},
        {"Left", {"Colours, page tab, 1 / 2"}},
        {"shift+Tab", {"Ondix Qt Test, frame, filler"}},
        {"Tab", {"Colours, page tab, 1 / 2"}},
    };
    EXPECT_EQ(desktop.runSteps(window, steps, {"", {}}, std::chrono::seconds(15)), "");
}

// A dialog that asks for a name (a file manager's Create Folder): its title and role, then its field
// named by the label beside it; that label is not read a second time as the dialog's text.
TEST(QtControlsReading, DialogLabelIsReadOnceAsTheFieldsName) {
    testsupport::ReaderDesktop desktop;
    std::string why;
    const std::string window = openOnTheButton(desktop, why);
    ASSERT_FALSE(window.empty()) << why;
    auto& app = desktop.lastStarted();
    const std::size_t from = desktop.spoken().size();
    std::string reading;
    EXPECT_TRUE(desktop.commandAndHear(app, "askname", [&reading](const std::string& t) {
        if (t.find("Create Folder, dialog, ") != 0) return false;
        reading = t;
        return true;
    })) << testsupport::joinedSpoken(desktop.spoken(), from);
    const std::string label = "Name of the new folder:";
    const std::size_t first = reading.find(label);
    EXPECT_NE(first, std::string::npos) << reading;
    EXPECT_EQ(reading.find(label, first + 1), std::string::npos) << reading;
    EXPECT_NE(reading.find(", text"), std::string::npos) << reading;
}

}  // namespace

// The real Ondix reads the rows of GTK 3 tree views and the fields of a form by their own text:
// Thunar's folder tree (rows named by their text cell, expanded and collapsed), a zenity check list
// (each row by its text with its check state, a click on the check mark read) and a zenity form (each
// field by the label beside it, which GTK gives no relation). One program per test program
// (ONDIX_ROWS_APP).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/automation/automation.h"
#include "platform/core/utf8.h"
#include "platform/real/atspi/atspi_automation.h"
#include "reader_desktop.h"
#include "test_support.h"

namespace {

using testsupport::ReadingStep;

bool installed(const std::string& program) {
    return !apptest::Shell("command -v " + program + " 2>/dev/null").empty();
}

// Clicks the middle of the cell that has the keyboard focus inside the focused table, found over the
// accessibility bus as a user's eye finds it on the screen. The lookup is asked again for a while: a
// walk of the desktop may find the toolkit busy, and the focus may be told on the cell itself.
bool clickFocusedCell() {
    auto automation = platform::makeAtspiAutomation(3000);
    platform::RectD r{};
    const auto lookUp = [&] {
        auto focused = automation->getFocusedElement();
        if (focused.failed() || !focused.value()) return false;
        platform::ElementPtr cell;
        auto child = focused.value()->rawFirstChild();
        if (child.ok() && !child.value()) cell = focused.value();  // the cell itself
        for (int i = 0; i < 100 && !cell && child.ok() && child.value(); ++i) {
            auto hasFocus = child.value()->currentHasKeyboardFocus();
            if (hasFocus.ok() && hasFocus.value()) cell = child.value();
            else child = child.value()->rawNextSibling();
        }
        if (!cell) return false;
        auto bounds = cell->currentBoundingRectangle();
        if (bounds.failed() || bounds.value().width <= 0) return false;
        r = bounds.value();
        return true;
    };
    const bool found = testsupport::waitFor([&] {
        if (lookUp()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return false;
    }, std::chrono::seconds(10));
    if (!found) return false;
    const int x = int(r.left + r.width / 2), y = int(r.top + r.height / 2);
    return std::system(("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1").c_str()) == 0;
}

// A row of Thunar's side pane as the accessibility bus shows it.
struct PaneRow {
    std::string name;
    bool expandable = false;
};

// The rows Thunar's side pane shows, in order, read over the accessibility bus: the tree items of
// the tree in Thunar's window. Before any row is expanded they are its top-level rows; which they
// are depends on the machine (a desktop's virtual file systems add "Recent" and "Network").
std::vector<PaneRow> sidePaneRows() {
    auto automation = platform::makeAtspiAutomation(3000);
    auto root = automation->getRootElement();
    if (root.failed() || !root.value()) return {};
    auto isThunar = [](platform::ElementPtr& app) {
        std::string name = platform::toUtf8(app->currentName().valueOr(L""));
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return name == "thunar";
    };
    auto childrenOf = [](const platform::ElementPtr& element) {
        std::vector<platform::ElementPtr> children;
        auto child = element->rawFirstChild();
        while (children.size() < 500 && child.ok() && child.value()) {
            children.push_back(child.value());
            child = child.value()->rawNextSibling();
        }
        return children;
    };
    for (platform::ElementPtr app : childrenOf(root.value())) {
        if (!isThunar(app)) continue;
        // Breadth first through the window, bounded: the tree lies a few levels down.
        std::vector<platform::ElementPtr> level{app};
        for (int depth = 0, seen = 0; depth < 20 && !level.empty() && seen < 3000; ++depth) {
            std::vector<platform::ElementPtr> next;
            for (const platform::ElementPtr& element : level) {
                ++seen;
                if (element->currentControlType().valueOr(0) == platform::controltype::Tree) {
                    std::vector<PaneRow> rows;
                    for (const platform::ElementPtr& item : childrenOf(element)) {
                        if (item->currentControlType().valueOr(0) != platform::controltype::TreeItem) continue;
                        PaneRow row{platform::toUtf8(item->currentName().valueOr(L"")), false};
                        auto expanding = item->getCurrentPatternAs<platform::ExpandCollapsePattern>();
                        if (expanding.ok() && expanding.value())
                            row.expandable = expanding.value()->currentExpandCollapseState().valueOr(
                                                 platform::ExpandCollapseState::LeafNode) != platform::ExpandCollapseState::LeafNode;
                        rows.push_back(row);
                    }
                    return rows;
                }
                for (const platform::ElementPtr& child : childrenOf(element)) next.push_back(child);
            }
            level.swap(next);
        }
    }
    return {};
}

TEST(RowsAndFormsReading, RowsAndFieldsAreReadByTheirOwnText) {
    const std::string app = std::getenv("ONDIX_ROWS_APP") ? std::getenv("ONDIX_ROWS_APP") : "";
    // A name that is none of these fails the test program (tests/support/skip_report).
    if (app != "thunar" && app != "checklist" && app != "form") GTEST_SKIP() << "no program named \"" << app << "\"";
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
        // The side pane's top-level rows (nothing is expanded yet) as the bus shows them: the rows
        // around our home and their number are this machine's.
        std::vector<PaneRow> rows;
        testsupport::waitFor([&] {
            rows = sidePaneRows();
            return std::any_of(rows.begin(), rows.end(), [](const PaneRow& r) { return r.name == "home"; });
        }, std::chrono::seconds(30));
        const auto home = std::find_if(rows.begin(), rows.end(), [](const PaneRow& r) { return r.name == "home"; });
        ASSERT_NE(home, rows.end()) << "the side pane shows no row of our home";
        ASSERT_NE(home + 1, rows.end()) << "the side pane shows no row after our home";
        ASSERT_TRUE(home->expandable) << "our home shows no folders to expand";
        const std::string count = std::to_string(rows.size()), place = std::to_string(home - rows.begin() + 1);
        std::string shown;
        for (const PaneRow& r : rows) shown += " \"" + r.name + "\"" + (r.expandable ? "+" : "");
        std::printf("the side pane's rows (+: expandable):%s\n", shown.c_str());
        const PaneRow& after = *(home + 1);
        const std::string afterReading = after.name + ", tree item, " + (after.expandable ? "collapsed, " : "") +
                                         std::to_string(home - rows.begin() + 2) + " / " + count + ", level 0";
        // Each row by its text cell's name, with its state, place and level.
        steps = {
            {"shift+Tab", {"tree table"}},
            {"Down", {afterReading}},
            {"Up", {"home, tree item, collapsed, " + place + " / " + count + ", level 0"}},
            {"shift+Right", {"expanded, home, tree item, " + place + " / " + count + ", level 0"}},
            {"Down", {"level 1, Documents, tree item, 1 / 2"}},
            {"shift+Left", {"level 0, home, tree item, expanded, " + place + " / " + count}},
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

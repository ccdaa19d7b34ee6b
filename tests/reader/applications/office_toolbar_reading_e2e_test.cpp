// The real Ondix reads the buttons of an office suite's toolbars (libreoffice-impress): each by its
// name and role, without the number LibreOffice gives a toolbar button as its value (its checked
// state), which the button does not show; and the fields of its dialogs by the labels beside them.
#include <gtest/gtest.h>

#include "reader_desktop.h"
#include "test_support.h"

namespace {

using testsupport::ReadingStep;

bool impressInstalled() {
    return !apptest::Shell("command -v simpress 2>/dev/null").empty() ||
           !apptest::Shell("ls /usr/lib/libreoffice/program/simpress 2>/dev/null").empty();
}

// The Standard toolbar's New button as the focus comes to it from the menu bar or another window. A
// toolbar is no container of its own: the button is read alone, or with its window when the window
// is new. Impress too slow to give its window within the reading's time leaves the frame read as the
// button's container, with the toolbar between.
const char* const kNewButton = "New, push button||Untitled 1 - LibreOffice Impress, frame, New, push button||"
                               "Untitled 1 - LibreOffice Impress, frame, Standard, tool bar, New, push button";

// Each test starts Impress with its own profile beside Ondix on a desktop of its own.
class OfficeToolbarReading : public ::testing::Test {
protected:
    void SetUp() override {
        if (!impressInstalled())
            GTEST_SKIP() << "libreoffice-impress is not installed (scripts/install-deps.sh installs it)";
    }
    // Starts Impress, waits for the window titled `title` and warms the reader up with `warmUpKeys`;
    // the window, or empty with `why`.
    std::string openImpress(const std::string& title, const std::string& warmUpKeys, std::string& why) {
        return desktop.openWithReader({"soffice", "--impress", "--norestore", "--nologo", "--nolockcheck",
                                       "-env:UserInstallation=file://" + profile.path()},
                                      false, title, warmUpKeys, why);
    }
    testsupport::TempDir profile{"ondix-impress"};
    testsupport::ReaderDesktop desktop;
};

TEST_F(OfficeToolbarReading, ToolbarButtonsReadWithoutAValue) {
    std::string why;
    // Impress opens its template chooser first: Escape closes it, F6 moves on until a reading is
    // heard; Escape then brings the focus back to the document, where the steps start.
    const std::string window = openImpress("LibreOffice Impress$", "Escape F6", why);
    ASSERT_FALSE(window.empty()) << why;
    desktop.waitForQuiet();
    desktop.keys(window, "Escape");
    desktop.waitForQuiet();
    const std::size_t from = desktop.spoken().size();
    // F6 moves from the document to the menu bar, then to the Standard toolbar's first button; Tab to
    // its next ones.
    const std::vector<ReadingStep> steps = {
        // The document's own gain after the Escape above may be told late, on a loaded machine after
        // the quiet that was waited for.
        {"F6",
         {"?Untitled 1 - LibreOffice Impress, frame, scroll pane", "?menu bar", "File, menu item, collapsed, Alt+F"}},
        {"F6", {kNewButton}},
        {"Tab", {"Open, push button"}},
        {"shift+Tab", {kNewButton}},
    };
    EXPECT_EQ(desktop.runSteps(window, steps, {"", {}}, std::chrono::seconds(15)), "")
        << testsupport::joinedSpoken(desktop.spoken(), from);
}

// The Character dialog (Format, Character…): LibreOffice builds a combo box as an entry and a button
// in a box of their own, and its label names the box, or nothing: the entry is read by the label
// beside that box, as the screen shows it ("Style:"), as the field named by its relation is.
TEST_F(OfficeToolbarReading, ComboBoxEntriesReadByTheLabelBesideThem) {
    std::string why;
    // The template chooser shown as Impress starts warms up; Escape closes it, the document takes the
    // focus, and Format's Character item opens the dialog.
    const std::string window = openImpress("^Select a Template$", "shift+Tab Tab", why);
    ASSERT_FALSE(window.empty()) << why;
    desktop.waitForQuiet();
    const std::size_t from = desktop.spoken().size();
    // Back from the chooser the focus is in another window, which is read first; a busy Impress that
    // does not tell the document's window within the reading's time leaves the document read alone.
    const std::vector<ReadingStep> steps = {
        {"Escape",
         {"Untitled 1 - LibreOffice Impress, frame, Untitled 1 - LibreOffice Presentation, document presentation||"
          "Untitled 1 - LibreOffice Presentation, document presentation"}},
        {"alt+o", {"Text, menu item, expanded, X"}},
        {"h", {"Character, dialog, Fonts, page tab, 1 / 4"}},
        {"Tab", {"Family: Liberation Sans , text"}},
        {"Tab", {"tree table, Select the font that you want to apply."}},
        {"Tab", {"Style: Regular , text"}},
        {"shift+Tab", {"tree table, Select the font that you want to apply."}},
        {"Tab", {"Style: Regular , text"}},
    };
    EXPECT_EQ(desktop.runSteps(window, steps, {"", {}}, std::chrono::seconds(15)), "")
        << testsupport::joinedSpoken(desktop.spoken(), from);
}

// Closes the template chooser shown as Impress starts (its window `window`) and waits until the
// document that takes the focus was read.
void returnToTheDocument(testsupport::ReaderDesktop& desktop, const std::string& window) {
    desktop.waitForQuiet();
    const std::size_t before = desktop.spoken().size();
    desktop.keys(window, "Escape");
    ASSERT_GE(desktop.waitSpoken(
                  before, [](const std::string& t) { return t.find("document presentation") != std::string::npos; },
                  std::chrono::seconds(20)),
              0)
        << testsupport::joinedSpoken(desktop.spoken(), before);
    desktop.waitForQuiet();
}

// The document read as the focus comes back to it from another window (a menu, another program's):
// with its window or alone.
const char* const kBackInTheDocument =
    "Untitled 1 - LibreOffice Impress, frame, Untitled 1 - LibreOffice Presentation, document presentation||"
    "Untitled 1 - LibreOffice Presentation, document presentation";

// Escape out of a menu returns the focus to the document, which LibreOffice tells only as its
// window's root pane taking the focus: the document the user is back in is read.
TEST_F(OfficeToolbarReading, MenuClosedReadsTheDocumentAgain) {
    std::string why;
    const std::string window = openImpress("^Select a Template$", "shift+Tab Tab", why);
    ASSERT_FALSE(window.empty()) << why;
    returnToTheDocument(desktop, window);
    const std::size_t from = desktop.spoken().size();
    const std::vector<ReadingStep> steps = {
        {"alt+o", {"Text, menu item, expanded, X"}},
        {"Escape", {kBackInTheDocument}},
        {"alt+o", {"Text, menu item, expanded, X"}},
        {"Escape", {kBackInTheDocument}},
    };
    EXPECT_EQ(desktop.runSteps(window, steps, {"", {}}, std::chrono::seconds(15)), "")
        << testsupport::joinedSpoken(desktop.spoken(), from);
}

// A drop-down list opened in a dialog (the template chooser's filter, Alt+Down) is a table in a
// popup window that takes the focus, its choice its selected cell: the choice is read.
TEST_F(OfficeToolbarReading, DropDownListReadsItsChoice) {
    std::string why;
    const std::string window = openImpress("^Select a Template$", "shift+Tab Tab", why);
    ASSERT_FALSE(window.empty()) << why;
    desktop.waitForQuiet();
    const std::size_t from = desktop.spoken().size();
    const std::vector<ReadingStep> steps = {
        {"Tab", {"toggle button, not pressed"}},
        {"alt+Down", {"window, All Categories, table cell"}},
        {"Down", {"My Templates, table cell"}},
        // Escape puts the choice back before the list closes: LibreOffice tells that cell focused
        // first, which a loaded machine leaves time to read.
        {"Escape",
         {"?All Categories, table cell", "Select a Template, dialog, Search..., Filter, toggle button, not pressed"}},
    };
    EXPECT_EQ(desktop.runSteps(window, steps, {"", {}}, std::chrono::seconds(15)), "")
        << testsupport::joinedSpoken(desktop.spoken(), from);
}

// The focus goes to another program's window and comes back to the same control: that control is
// read again, as the user is back in it (the document, then a toolbar's button).
TEST_F(OfficeToolbarReading, ControlFocusedAgainAfterAnotherWindowIsReadAgain) {
    if (apptest::Shell("command -v zenity 2>/dev/null").empty())
        GTEST_SKIP() << "zenity is not installed (scripts/install-deps.sh installs it)";
    std::string why;
    const std::string window = openImpress("^Select a Template$", "shift+Tab Tab", why);
    ASSERT_FALSE(window.empty()) << why;
    returnToTheDocument(desktop, window);
    const std::string impress = desktop.waitForWindow("LibreOffice Impress$", std::chrono::seconds(30));
    ASSERT_FALSE(impress.empty());
    // Another program's window takes the focus (its button is read), then Impress's window again.
    const auto elsewhereAndBack = [&](const std::string& back) {
        const std::size_t before = desktop.spoken().size();
        desktop.start({"zenity", "--info", "--title=Elsewhere", "--text=Elsewhere"});
        const std::string other = desktop.waitForWindow("^Elsewhere$", std::chrono::seconds(60));
        if (other.empty()) return std::string("the other window did not open\n");
        const auto otherRead = [&](std::chrono::seconds within) {
            return desktop.waitSpoken(before, [](const std::string& t) { return t.find("OK") != std::string::npos; },
                                      within) >= 0;
        };
        apptest::Shell("xdotool windowactivate --sync " + other + " 2>/dev/null");
        // Now and then the other program's toolkit takes no notice of the keyboard X gave its new
        // window: X shows the window active and focused, and the program tells the bus nothing (no
        // activation, no focus, not a call) until the keyboard leaves and comes back. That is the
        // program's; the focus is moved to Impress and back so that the other window is truly entered.
        if (!otherRead(std::chrono::seconds(10))) {
            apptest::Shell("xdotool windowactivate --sync " + impress + " windowactivate --sync " + other +
                           " 2>/dev/null");
            if (!otherRead(std::chrono::seconds(20)))
                return "the other window's button was not read:\n" +
                       testsupport::joinedSpoken(desktop.spoken(), before);
        }
        desktop.waitForQuiet();
        const std::size_t from = desktop.spoken().size();
        // The step activates Impress's window; the Shift pressed there moves nothing.
        const std::string heard =
            desktop.runSteps(impress, {{"keydown Shift_L keyup Shift_L", {back}}}, {"", {}}, std::chrono::seconds(15));
        apptest::Shell("xdotool windowkill " + other + " 2>/dev/null");
        desktop.waitForQuiet();
        return heard.empty() ? heard : heard + testsupport::joinedSpoken(desktop.spoken(), from);
    };
    EXPECT_EQ(elsewhereAndBack(kBackInTheDocument), "");
    const std::size_t from = desktop.spoken().size();
    // The button (the menu bar may be read first, as LibreOffice tells it focused before its first
    // item).
    EXPECT_EQ(desktop.runSteps(impress, {{"F6", {"?menu bar", "File, menu item, collapsed, Alt+F"}}, {"F6", {kNewButton}}},
                               {"", {}}, std::chrono::seconds(15)),
              "")
        << testsupport::joinedSpoken(desktop.spoken(), from);
    EXPECT_EQ(elsewhereAndBack(kNewButton), "");
}

}  // namespace

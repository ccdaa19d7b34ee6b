// The real Ondix reads names, roles, values and states by what the toolkits tell of any control, in
// test programs of our own on GTK 3, GTK 4 (python), Qt 5 and Qt 6 and a page in firefox-esr: an
// object without a name named by what labels it, whatever its role; a button named by the label inside
// its boxes; an alert by its message; a spin button's new value read alone; a password field as one;
// an expander as collapsed or expanded; checked and pressed told apart from selected; a text read with
// the text that labels it; no level in a list shown as a tree; one colon after a label that ends with
// its own; a named dock read once as the context of the field in it; a row whose text a hidden cell
// holds too read with it once; a notebook that takes the focus itself read as its shown tab, each tab
// by its label; a nameless tab of one of two rows of tabs named by the tab chosen in the other. One
// table of steps (the key typed, then exactly what must be spoken) per toolkit, one test each
// (ONDIX_RULES_APP).
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "reader_desktop.h"
#include "test_support.h"

namespace {

using testsupport::ReadingStep;

// What no reading may hold: a toolkit's class name given as a name.
std::string classNames(const std::vector<testsupport::Spoken>& spoken) {
    static const std::regex wrong("\\b(Gtk|Adw)[A-Z]|__main__");
    std::string out;
    for (const auto& s : spoken)
        if (std::regex_search(s.text, wrong)) out += s.text + "\n";
    return out;
}

std::string program(const char* name) {
    return std::string(std::getenv("ONDIX_SOURCE_DIR")) + "/tests/reader/applications/data/" + name;
}

// Opens our test program of the toolkit `app` (gtk3, gtk4, qt5, qt6) with Ondix reading it, its
// focus on the control the tables start from (GTK 3: the expander; GTK 4 and Qt: the password field).
std::string openOurs(testsupport::ReaderDesktop& desktop, const std::string& app, std::string& why) {
    if (app == "gtk3")
        return desktop.openOursAt({"/usr/bin/python3", program("gtk3_rules_window.py")}, "^Ondix GTK3 Rules$",
                                  "expander", "Details", why);
    if (app == "gtk4")
        return desktop.openOursAt({"/usr/bin/python3", program("gtk4_rules_window.py")}, "^Ondix GTK4 Rules$",
                                  "password", "Passphrase", why);
    return desktop.openOursAt({"/usr/bin/python3", program("qt_rules_window.py"), app.substr(2)}, "^Ondix Qt Rules$",
                              "password", "Password", why);
}

TEST(NamesStatesReading, ControlsAreReadByWhatTheToolkitTellsOfThem) {
    const std::string app = std::getenv("ONDIX_RULES_APP") ? std::getenv("ONDIX_RULES_APP") : "";
    testsupport::ReaderDesktop desktop;
    std::string why;
    std::string window;
    std::vector<ReadingStep> steps;
    if (app == "gtk3") {
        window = openOurs(desktop, app, why);
        ASSERT_FALSE(window.empty()) << why;
        steps = {
            // Its label has a colon of its own: no second one before the value.
            {"shift+Tab", {"Decimal places: 2, spin button"}},
            // The spin button's new value alone, once per change, by step and by page.
            {"Up", {"3"}},
            {"Up", {"4"}},
            {"Page_Up", {"14"}},
            {"Down", {"13"}},
            {"Page_Down", {"3"}},
            // An expander is collapsed or expanded, not "not selected".
            {"Tab", {"Details, toggle button, collapsed"}},
            {"space", {"expanded, Details, toggle button"}},
            // A check box is checked, a toggle button pressed.
            {"Tab", {"Remember me, check box, not checked"}},
            {"space", {"checked, Remember me, check box"}},
            {"Tab", {"Pin, toggle button, not pressed"}},
            {"space", {"pressed, Pin, toggle button"}},
            // A text labelled by the text beside it reads with that label.
            {"Tab", {"Title: Annual report, label"}},
            // A row whose column holds a hidden text beside the shown one, both its name: read once.
            // (GTK tells the first row's focus as the list takes it, or with the first move; on a
            // loaded machine the row may come after the list was read.)
            {"Tab", {"Folders, table||Folders, table, Documents, table cell", "?Documents, table cell"}},
            {"Down", {"Music, table cell"}},
            {"Up", {"Documents, table cell"}},
            // Read by its text cells from its check mark.
            {"Tab", {"Backed up, table||Backed up, table, Documents, check box, not checked",
                     "?Documents, check box, not checked"}},
            {"Down", {"Music, check box, not checked"}},
            // The first of two rows of tabs shows a tab without a name while the page shown is the
            // other row's: it is named by the tab chosen there.
            {"Tab", {"Layout, page tab, 7 / 7"}},
            {"shift+Tab", {"Backed up, table||Backed up, table, Music, check box, not checked",
                           "?Music, check box, not checked"}},
            {"shift+Tab", {"Folders, table||Folders, table, Documents, table cell", "?Documents, table cell"}},
            {"shift+Tab", {"Title: Annual report, label"}},
            {"shift+Tab", {"Pin, toggle button, pressed"}},
            {"shift+Tab", {"Remember me, check box, checked"}},
            {"shift+Tab", {"Details, toggle button, expanded"}},
            {"shift+Tab", {"Decimal places: 3, spin button"}},
        };
    } else if (app == "gtk4") {
        window = openOurs(desktop, app, why);
        ASSERT_FALSE(window.empty()) << why;
        steps = {
            {"Tab", {"Copies: 3, spin button"}},
            {"shift+Tab", {"Passphrase, password text"}},
            {"shift+Tab", {"Details, button, collapsed"}},
            {"space", {"expanded, Details, button"}},
            // A button whose label sits in a box inside it: named by that label.
            {"shift+Tab", {"Home Folder, button"}},
            // Rows GTK names by their class, each labelled by a box that its label names.
            {"shift+Tab", {"Documents, row"}},
            {"Down", {"Music, row"}},
            {"Down", {"Pictures, row"}},
            {"Tab", {"Home Folder, button"}},
            {"Tab", {"Details, button, expanded"}},
            {"Tab", {"Passphrase, password text"}},
            {"Tab", {"Copies: 3, spin button"}},
            // GTK 4 tells a spin button's new value only by its text: read alone, once per change.
            {"Up", {"4"}},
            {"Page_Up", {"9"}},
            {"Down", {"8"}},
            // The notebook takes the focus itself, nameless: it reads its shown tab, each named "Tab"
            // with its label inside; a tab chosen is told only by its selected state.
            {"Tab", {"First, page tab, 1 / 3"}},
            {"Right", {"Second, page tab, 2 / 3"}},
            {"Right", {"Third, page tab, 3 / 3"}},
            {"Left", {"Second, page tab, 2 / 3"}},
            {"shift+Tab", {"Copies: 8, spin button"}},
            {"Tab", {"Second, page tab, 2 / 3"}},
            // A row whose switch is named by the row's own title: that name is said once.
            {"Tab", {"Angle units, combo box"}},
            // Its place counts all the list's rows, the one told as a combo box too.
            {"Up", {"Thousands separators, list item, selected, 2 / 3"}},
            {"Up", {"Trailing zeroes, list item, selected, 1 / 3"}},
        };
    } else if (app == "qt5" || app == "qt6") {
        window = openOurs(desktop, app, why);
        ASSERT_FALSE(window.empty()) << why;
        steps = {
            {"shift+Tab", {"Prefetch distance: 3, spin box"}},
            {"Up", {"4"}},
            {"Page_Up", {"14"}},
            {"Down", {"13"}},
            // Qt names the field's role as a plain text's: it is read as the password field it is.
            {"Tab", {"Password:, password text"}},
            {"Tab", {"Remember me, check box, not checked"}},
            {"space", {"checked, Remember me, check box"}},
            {"Tab", {"Pin, check box, not checked"}},
            // A list shown as a tree: no level. (Qt 6 tells the tree itself taking the focus, read as
            // itself; its row from the first move on.)
            {"Tab", {"Email, tree item, 1 / 3||tree"}},
            {"Down", {"Bank, tree item, 2 / 3"}},
            // The dock that holds the unnamed field is its context, read as the focus enters it.
            {"Tab", {"Search, frame, text"}},
            {"shift+Tab", {"Bank, tree item, 2 / 3||tree"}},
            {"Tab", {"Search, frame, text"}},
        };
    } else if (app == "browser") {
        window = desktop.openPageAtTop("rules.html", "^Ondix Rules", why);
        ASSERT_FALSE(window.empty()) << why;
        steps = {
            {"Tab", {"Port : 142, spin button"}},
            {"Up", {"143"}},
            {"Down", {"142"}},
            // An alert that takes the focus: its message.
            {"Tab", {"Could not find the settings for your account., alert"}},
            {"Tab", {"Retry, push button"}},
        };
    } else {
        GTEST_SKIP() << "no program named";
    }
    desktop.waitForQuiet();
    const std::size_t from = desktop.spoken().size();
    EXPECT_EQ(desktop.runSteps(window, steps, {"", {}}, std::chrono::seconds(15)), "")
        << testsupport::joinedSpoken(desktop.spoken(), from);
    EXPECT_EQ(classNames(desktop.spoken()), "");
}

// Typing into a spin button, with typing read too: the value typed is read alone, once, when the
// toolkit takes it (Qt at once, GTK as it is entered), never again for the text that shows it; the
// steps that follow read each new value once.
TEST(NamesStatesReading, ValueTypedIntoASpinButtonIsReadOnce) {
    const std::string app = std::getenv("ONDIX_RULES_APP") ? std::getenv("ONDIX_RULES_APP") : "";
    std::vector<ReadingStep> steps;
    if (app == "gtk3") {
        steps = {{"shift+Tab", {"Decimal places: 2, spin button"}}, {"Home", {}}, {"1", {}}, {"Return", {"12"}},
                 {"Up", {"13"}}};
    } else if (app == "gtk4") {
        // GTK 4 tells no change as the typed value is entered (its text stays as typed).
        steps = {{"Tab", {"Copies: 3, spin button"}}, {"Home", {}}, {"1", {}}, {"Return", {}}, {"Up", {"14"}}};
    } else if (app == "qt5" || app == "qt6") {
        steps = {{"shift+Tab", {"Prefetch distance: 3, spin box"}}, {"Home", {}}, {"1", {"13"}}, {"Return", {}},
                 {"Up", {"14"}}};
    } else {
        GTEST_SKIP() << "no program named";
    }
    testsupport::ReaderDesktop desktop;
    desktop.readCaretToo();
    std::string why;
    const std::string window = openOurs(desktop, app, why);
    ASSERT_FALSE(window.empty()) << why;
    desktop.waitForQuiet();
    const std::size_t from = desktop.spoken().size();
    EXPECT_EQ(desktop.runSteps(window, steps, {"", {}}, std::chrono::seconds(10)), "")
        << testsupport::joinedSpoken(desktop.spoken(), from);
}

// A GTK 4 window opened while Ondix runs tells its first focus before it serves its objects (and
// before its activation): that focus is read once they are served, with the window.
TEST(NamesStatesReading, FirstFocusOfAWindowOpenedLaterIsRead) {
    const std::string app = std::getenv("ONDIX_RULES_APP") ? std::getenv("ONDIX_RULES_APP") : "";
    if (app != "gtk4") GTEST_SKIP() << "a GTK 4 window's case";
    testsupport::ReaderDesktop desktop;
    ASSERT_TRUE(desktop.startReader()) << desktop.readerOutput();
    desktop.waitForQuiet();
    const std::size_t before = desktop.spoken().size();
    desktop.start({"/usr/bin/python3", program("gtk4_rules_window.py")}, true);
    ASSERT_FALSE(desktop.waitForWindow("^Ondix GTK4 Rules$", testsupport::scaledBound(std::chrono::seconds(60))).empty());
    const int first = desktop.waitSpoken(before, [](const std::string&) { return true; },
                                         testsupport::scaledBound(std::chrono::seconds(30)));
    ASSERT_GE(first, 0) << "nothing read";
    EXPECT_EQ(desktop.spoken()[first].text, "Ondix GTK4 Rules, window, Documents, row")
        << testsupport::joinedSpoken(desktop.spoken(), before);
}

}  // namespace

// The real Ondix reads GTK 4 programs, which serve the accessibility bus themselves: our GTK 4 test
// window (its controls, and its toggle buttons), a list of our own in gjs, gnome-text-editor,
// gnome-font-viewer and gnome-console's terminal, one table of steps each (the key typed, then exactly what must be
// spoken). Nothing there may read "unavailable" or a toolkit class name. One program per test
// program (ONDIX_GTK4_APP).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "reader_desktop.h"
#include "test_support.h"

namespace {

using testsupport::ReadingStep;

// What no reading of a GTK 4 program may hold: the state a sensitive control lacks, or a class name.
std::string wrongWords(const std::vector<testsupport::Spoken>& spoken) {
    static const std::regex wrong("unavailable|\\b(Gtk|Adw|Editor|Kgx)[A-Z]|Gjs_");
    std::string out;
    for (const auto& s : spoken)
        if (std::regex_search(s.text, wrong)) out += s.text + "\n";
    return out;
}

TEST(Gtk4Reading, ControlsAreReadWithTheirLabelsAndNoClassNames) {
    const std::string app = std::getenv("ONDIX_GTK4_APP") ? std::getenv("ONDIX_GTK4_APP") : "";
    testsupport::ReaderDesktop desktop;
    std::string why;
    std::string window;
    testsupport::TempDir settings("ondix-console");
    std::vector<ReadingStep> steps;
    if (app == "window") {
        const std::string program =
            std::string(std::getenv("ONDIX_SOURCE_DIR")) + "/tests/platform/automation/gtk4_test_app.py";
        window = desktop.openWithReader({"/usr/bin/python3", program}, true, "^Ondix GTK4 Test$", "Tab shift+Tab", why);
        ASSERT_FALSE(window.empty()) << why;
        // The warm-up leaves the focus on the first button.
        steps = {
            {"Tab", {"Cancel, button"}},
            {"Tab", {"Remember, checkbox, not checked"}},
            {"space", {"checked, Remember, checkbox"}},
            // A menu button showing an icon: GTK names it by its class, which is no name; its tooltip
            // says what it does.
            {"Tab", {"button, Main Menu"}},
            // The entry holding "15" reads it whole.
            {"Tab", {"Count : 15 , text box"}},
            {"shift+Tab", {"button, Main Menu"}},
            {"shift+Tab", {"Remember, checkbox, checked"}},
            {"shift+Tab", {"Cancel, button"}},
        };
    } else if (app == "toggles") {
        const std::string program =
            std::string(std::getenv("ONDIX_SOURCE_DIR")) + "/tests/platform/automation/gtk4_test_app.py";
        window = desktop.openOursAt({"/usr/bin/python3", program}, "^Ondix GTK4 Test$", "entry", "Count", why);
        ASSERT_FALSE(window.empty()) << why;
        // GTK 4.8 gives its toggle buttons the push button's role and tells them toggled by the
        // pressed state alone: one not pressed yet reads as a button, one seen pressed stays a toggle.
        steps = {
            {"Tab", {"Bold, button"}},
            {"space", {"pressed, Bold, button"}},
            {"space", {"not pressed, Bold, button"}},
            // Showing only an icon (GTK names it by the image's class, which is no name): its tooltip.
            {"Tab", {"button, pressed, Search"}},
            {"space", {"not pressed, button, Search"}},
            {"shift+Tab", {"Bold, button, not pressed"}},
        };
    } else if (app == "gjs") {
        if (apptest::Shell("command -v gjs 2>/dev/null").empty())
            GTEST_SKIP() << "gjs is not installed (scripts/install-deps.sh installs it)";
        const std::string program =
            std::string(std::getenv("ONDIX_SOURCE_DIR")) + "/tests/reader/applications/data/gjs_list_window.js";
        window = desktop.openWithReader({"gjs", program}, false, "^Ondix Gjs Test$", "Down Up", why);
        ASSERT_FALSE(window.empty()) << why;
        // Rows of a class the program registered: gjs's type name for it is no name (GTK gives such a
        // row no other; its label is a child of it).
        steps = {
            {"Down", {"row"}},
            {"Down", {"row"}},
            {"Up", {"row"}},
        };
    } else if (app == "editor") {
        if (apptest::Shell("command -v gnome-text-editor 2>/dev/null").empty())
            GTEST_SKIP() << "gnome-text-editor is not installed (scripts/install-deps.sh installs it)";
        window = desktop.openWithReader({"gnome-text-editor", "--standalone", "--ignore-session"}, false,
                                        "Text Editor$", "F10 Escape", why);
        ASSERT_FALSE(window.empty()) << why;
        // The search bar opened once and closed: GTK 4.8 tells nothing of its entry the first time it
        // opens (the entry is not realized as its inner text takes the focus), only the focus the text
        // view lost.
        desktop.waitForQuiet();
        desktop.keys(window, "ctrl+f");
        desktop.waitForQuiet();
        desktop.keys(window, "Escape");
        steps = {
            // The search entry (GTK 4.8 tells its inner text's focus as the entry's loss), then its
            // buttons, named by their tooltips.
            {"ctrl+f", {"text box"}},
            {"Tab", {"button, Search & Replace (Ctrl+H)"}},
            {"Tab", {"button, Toggle search options"}},
            {"Tab", {"button, Close search"}},
            {"shift+Tab", {"button, Toggle search options"}},
            {"shift+Tab", {"button, Search & Replace (Ctrl+H)"}},
            {"shift+Tab", {"text box"}},
            // Back to the document (a text view GTK names by its class).
            {"Escape", {"text box"}},
            // The main menu: its style choices, zoom buttons and menu items, by Tab and the arrows.
            {"F10", {"Follow system style, checkbox, checked"}},
            {"Tab", {"Light style, checkbox, not checked"}},
            {"Tab", {"Dark style, checkbox, not checked"}},
            {"Tab", {"Zoom out, button"}},
            {"Tab", {"Zoom in, button"}},
            {"Tab", {"New Window, menu item"}},
            {"Down", {"Save, menu item"}},
            {"Down", {"Save As…, menu item"}},
            {"Up", {"Save, menu item"}},
            {"Escape", {"Menu, button"}},
        };
    } else if (app == "fontviewer") {
        if (apptest::Shell("command -v gnome-font-viewer 2>/dev/null").empty())
            GTEST_SKIP() << "gnome-font-viewer is not installed (scripts/install-deps.sh installs it)";
        // The warm-up leaves the focus on the first font of the grid.
        window = desktop.openWithReader({"gnome-font-viewer"}, false, "class=font-viewer", "Tab shift+Tab", why);
        ASSERT_FALSE(window.empty()) << why;
        // Its About window gives the focus to a button that shows the program's version in a label
        // of its own (GTK names it nothing): the button is read by that text, not by the label above.
        std::string version = apptest::Shell("dpkg-query -W -f='${Version}' gnome-font-viewer 2>/dev/null");
        version = version.substr(0, version.find_first_of("-+~"));
        steps = {
            {"shift+Tab", {"button, About Fonts"}},
            {"Return", {"About, window, Fonts, The GNOME Project, " + version + ", button"}},
        };
    } else if (app == "terminal") {
        if (apptest::Shell("command -v kgx 2>/dev/null").empty())
            GTEST_SKIP() << "gnome-console is not installed (scripts/install-deps.sh installs it)";
        // gnome-console 43 gives its window no title on X11 (nor its frame a name) until the shell in
        // the tab tells one: a login bash does where the profile sets a prompt title, as a user's may.
        // So every tab runs /bin/sh, the second through the console's own shell setting.
        std::filesystem::create_directories(settings.path() + "/glib-2.0/settings");
        std::ofstream(settings.path() + "/glib-2.0/settings/keyfile") << "[org/gnome/Console]\nshell=['/bin/sh']\n";
        // A second tab, and back to the first: GTK 4.8 tells a new tab's terminal only by the focus the
        // last one lost, a terminal shown again by its gain.
        window = desktop.openWithReader({"env", "GSETTINGS_BACKEND=keyfile", "XDG_CONFIG_HOME=" + settings.path(),
                                         "kgx", "-e", "/bin/sh"},
                                        false, "class=^kgx$", "ctrl+shift+t ctrl+Page_Up", why);
        ASSERT_FALSE(window.empty()) << why;
        // Its terminal exposes no text (a nameless filler GTK names by its class): its role and its
        // window, both as GTK 4.8 names their roles ("widget", "window"), the window without a title.
        steps = {
            {"ctrl+Page_Down", {"window, widget"}},
            {"ctrl+Page_Up", {"window, widget"}},
            {"ctrl+Page_Down", {"window, widget"}},
        };
    } else {
        GTEST_SKIP() << "no program named";
    }
    desktop.waitForQuiet();
    const std::size_t from = desktop.spoken().size();
    EXPECT_EQ(desktop.runSteps(window, steps, {"", {}}, std::chrono::seconds(15)), "")
        << testsupport::joinedSpoken(desktop.spoken(), from);
    EXPECT_EQ(wrongWords(desktop.spoken()), "");
}

}  // namespace
